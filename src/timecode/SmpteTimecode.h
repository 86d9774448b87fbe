#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// SMPTE 12M frame labels: the frame number counted at the nominal rate (24
// for 24000/1001, 30 for 30000/1001, 60 for 60000/1001), with drop-frame
// numbering only where the clip's own flag says so. This is how cameras,
// timecode tracks and editing systems label a frame, and the one place such
// labels are made. TimecodeUtilities' time-based arithmetic labels a frame by
// its clock time instead; it stays for the values stored and exchanged in
// that form (timecode-track writing, stored records), never for showing
// which frame is on screen.
class SmpteTimecode {
 public:
  // The whole rate a timecode counts at for a stream rate: the rate rounded
  // to the nearest whole number (24 for 23.976, 30 for 29.97). 0 when the
  // rate is not a usable positive number.
  static int32_t nominalRate(double rate);
  // Frame numbers skipped at the start of each minute but every tenth: 2 at
  // 30, 4 at 60 (nominal / 15). Drop-frame numbering exists only at
  // multiples of 30; elsewhere 0 whatever the flag.
  static int32_t droppedPerMinute(int32_t nominalRate, bool dropFrame);
  // Whether a clip counts drop frame, from its own flag and its start
  // text's separator: either saying so is taken, and only at a nominal rate
  // where drop-frame numbering exists (a 25 fps clip never drops).
  static bool clipIsDropFrame(bool dropFlag, const QString& startTimecode, double rate);

  // The label of frame number `frame` counted from 00:00:00:00, rolling over
  // after 23:59:59 (a negative number counts back from midnight). ";" before
  // the frames when drop-frame numbering applies, ":" otherwise. None for a
  // nominal rate below 1.
  static std::optional<QString> labelForFrameNumber(int64_t frame, int32_t nominalRate, bool dropFrame);
  // The frame number of a label (fields at fixed positions). A label that
  // drop-frame numbering skips (00:01:00;00) counts as the next that exists
  // (00:01:00;02). None for an invalid text or a nominal rate below 1.
  static std::optional<int64_t> frameNumberForLabel(const QString& timecode, int32_t nominalRate, bool dropFrame);

  // One clip's labels: its start label and counting, drop frame as
  // clipIsDropFrame() decides from the flag and the start text. An unusable
  // rate counts at 30; an invalid start text starts at 00:00:00:00.
  SmpteTimecode() = default;
  SmpteTimecode(double rate, const QString& startTimecode, bool dropFlag);

  int32_t nominal() const { return nominal_; }
  bool isDropFrame() const { return dropFrame_; }
  int64_t startFrame() const { return startFrame_; }
  // The label of the frame `index` frames after the clip's first.
  QString labelAtFrame(int64_t index) const;

 private:
  int32_t nominal_ = 30;
  bool dropFrame_ = false;
  int64_t startFrame_ = 0;
};
