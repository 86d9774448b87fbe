/*
 * Builds folder trees and files that a card scan handles badly if it assumes ordinary input:
 * pipes, links to devices, very deep nesting, odd names, oversized XML and empty clips. The
 * builders stand alone, and a false answer leaves whatever was made before the failing step on
 * disk, so callers should work in a folder they throw away. Paths go through encoded() before a
 * POSIX call, while names that no QString could carry unchanged are passed as raw bytes.
 */
#include "support/HostileCards.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "support/TestSupport.h"

namespace hostilecards {

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Opens the name relative to an open folder, so the length of the folder's full path doesn't
// matter. A short write counts as failure, and an existing file is emptied first.
bool writeAt(int folder, const char* name, const QByteArray& bytes) {
  const int file = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (file < 0) return false;
  const bool written = ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
  ::close(file);
  return written;
}

}  // namespace

bool makeSpecialFiles(const QString& card, QStringList* named) {
  // mkfifo makes no parent folders, so the deepest one has to exist before the loop reaches the
  // BPAV name.
  if (!QDir().mkpath(card + QStringLiteral("/BPAV/CLPR/100_0001_01"))) return false;
  for (const char* name : {"A.MXF", "B.MOV", "C.MTS", "D.MP4", "BPAV/CLPR/100_0001_01/100_0001_01.MP4"}) {
    const QString path = card + QLatin1Char('/') + QLatin1String(name);
    if (::mkfifo(encoded(path).constData(), 0600) != 0) return false;
    named->append(path);
  }
  const struct {
    const char* name;
    const char* target;
  } links[] = {{"rand.MOV", "/dev/urandom"},     {"zero.MXF", "/dev/zero"},
               {"null.MTS", "/dev/null"},        {"loop.MP4", "/dev/loop0"},
               {"kmsg.MOV", "/proc/kmsg"},       {"status.MXF", "/proc/self/status"},
               {"sys.MP4", "/sys/kernel/notes"}, {"online.MOV", "/sys/devices/system/cpu/online"}};
  for (const auto& link : links) {
    const QString path = card + QLatin1Char('/') + QLatin1String(link.name);
    // symlink doesn't look at its target, so a link is made even on a machine without, say,
    // /dev/loop0.
    if (::symlink(link.target, encoded(path).constData()) != 0) return false;
    named->append(path);
  }
  return true;
}

bool makeDeepChain(const QString& root, int depth, const QList<int>& clipDepths, const QByteArray& media) {
  int fd = ::open(encoded(root).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  for (int level = 1; level <= depth; ++level) {
    // An existing "d" makes mkdirat fail and ends the build, so root must not hold one yet. The
    // parent is closed right after this step, which keeps the number of open descriptors constant
    // at any depth.
    const int child = ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
    ::close(fd);
    if (child < 0) return false;
    fd = child;
    // Level 1 is root/d, so depth 3 with clipDepths {1, 3} gives d/CLIP.MP4 and d/d/d/CLIP.MP4. A
    // 0 in the list matches nothing.
    if (clipDepths.contains(level) && !writeAt(fd, "CLIP.MP4", media)) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

bool makeNamesThatAreNotUtf8(const QString& root, const QByteArray& media) {
  const QByteArray base = encoded(root);
  // The literal is split because E is a hex digit: written together, \xffE would be read as one
  // longer escape.
  if (::mkdir((base + "/X\xff"
                      "EX")
                  .constData(),
              0700) != 0)
    return false;
  const int fd = ::open(base.constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool made = true;
  for (const char* name : {"cl\xe9ip.MP4",
                           "X\xff"
                           "EX/inside.MP4",
                           "good.MP4", "\xc3\x28.MP4"})
    made = made && writeAt(fd, name, media);
  ::close(fd);
  return made;
}

bool nestXdcamExSidecar(const QString& sidecar, int depth, qsizetype payloadBytes, qsizetype* size) {
  QByteArray xml = testsupport::readFile(sidecar);
  const qsizetype table = xml.indexOf("<LtcChangeTable");
  if (table < 0) return false;
  QByteArray nest;
  for (int i = 0; i < depth; ++i) nest += "<LtcChange frameCount=\"0\" value=\"00000000\" status=\"end\">";
  nest += QByteArray(payloadBytes, 'x');
  for (int i = 0; i < depth; ++i) nest += "</LtcChange>";
  // With depth 2 and payloadBytes 3 the table starts with two opening LtcChange tags, then xxx,
  // then two closing tags; what the table held before follows them.
  xml.insert(xml.indexOf('>', table) + 1, nest);
  if (size) *size = xml.size();
  return testsupport::writeFile(sidecar, xml);
}

bool makeEmptyMxfFiles(const QString& folder, int count) {
  if (!QDir().mkpath(folder)) return false;
  for (int i = 0; i < count; ++i) {
    // Pads the index to six digits, so 7 becomes 000007.MXF.
    if (!testsupport::writeFile(folder + QStringLiteral("/%1.MXF").arg(i, 6, 10, QLatin1Char('0')), {})) return false;
  }
  return true;
}

}  // namespace hostilecards
