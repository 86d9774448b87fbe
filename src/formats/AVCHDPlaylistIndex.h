#pragma once

// An AVCHD card against its playlists: every play item of every
// BDMV/PLAYLIST/*.MPL names a clip whose stream file STREAM/<clip>.MTS and
// clip information file CLIPINF/<clip>.CPI are there (.M2TS and .CLPI as
// written by disc authoring), and whose stream lasts as long as the item's
// out time minus its in time; a stream file no play item names is an orphan.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "formats/CardCheckReport.h"

class AVCHDPlaylistIndex {
 public:
  struct PlayItem {
    QString clip;       // the five-character clip name
    uint32_t inTime = 0;   // 45 kHz ticks
    uint32_t outTime = 0;
  };

  // The play items of a movie playlist ("MPLS" files); none when the bytes
  // are not one.
  static std::optional<QList<PlayItem>> playItems(const QByteArray& bytes);

  // bdmv is the BDMV folder.
  static CardCheckReport check(const QString& bdmv, const QString& family);
};
