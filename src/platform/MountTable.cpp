/*
 * Turns mount table text into MountEntry records: read() loads the file, parse() splits it into
 * lines and fields, and unescape() decodes the path fields. Fields are split at spaces before
 * decoding, because a decoded path may itself contain spaces.
 */
#include "platform/MountTable.h"

#include <QFile>

#include "base/Diagnostics.h"

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

bool parseUnsigned(QByteArrayView text, unsigned& value) {
  bool ok = false;
  value = text.toUInt(&ok);
  return ok;
}

bool parseInt(QByteArrayView text, int& value) {
  bool ok = false;
  value = text.toInt(&ok);
  return ok;
}

QString pathField(QByteArrayView field) { return QFile::decodeName(MountTable::unescape(field)); }

}  // namespace

QByteArray MountTable::unescape(QByteArrayView field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    const char c = field[i];
    // The bound asks for three more bytes after the backslash, so a cut-off escape at the end of
    // the field is copied as it stands.
    if (c == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
        isOctal(field[i + 3])) {
      // "\040" gives 0*64 + 4*8 + 0 = 32, a space. "\777" would give 511, which fits no byte, so
      // its backslash is kept as text.
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (value <= 0xFF) {
        out.append(char(value));
        i += 3;
        continue;
      }
    }
    out.append(c);
  }
  return out;
}

QList<MountEntry> MountTable::parse(const QByteArray& text) {
  QList<MountEntry> entries;
  for (const QByteArray& line : text.split('\n')) {
    if (line.isEmpty()) continue;
    const QList<QByteArray> fields = line.split(' ');
    // Six fixed fields, optional fields, "-", then type, source and options.
    qsizetype separator = -1;
    // The search starts after the fixed fields, so a mount point named "-" is not taken for the
    // separator.
    for (qsizetype i = 6; i < fields.size(); ++i) {
      if (fields[i] == "-") {
        separator = i;
        break;
      }
    }
    if (separator < 0 || separator + 2 >= fields.size()) continue;
    MountEntry entry;
    const QByteArrayView device(fields[2]);
    const qsizetype colon = device.indexOf(':');
    // The colon test must stay ahead of first() and sliced(), which need a valid position.
    if (!parseInt(fields[0], entry.mountId) || !parseInt(fields[1], entry.parentId) || colon < 0 ||
        !parseUnsigned(device.first(colon), entry.major) || !parseUnsigned(device.sliced(colon + 1), entry.minor)) {
      continue;
    }
    entry.root = pathField(fields[3]);
    entry.mountPoint = pathField(fields[4]);
    entry.options = QString::fromLatin1(fields[5]);
    entry.fsType = pathField(fields[separator + 1]);
    entry.source = pathField(fields[separator + 2]);
    if (separator + 3 < fields.size()) entry.superOptions = QString::fromLatin1(fields[separator + 3]);
    entries.append(entry);
  }
  return entries;
}

QList<MountEntry> MountTable::read(const QString& path) {
  QFile file(path);
  // A proc file has no size: read it to its end.
  if (!file.open(QIODevice::ReadOnly)) {
    Diagnostics::log(QStringLiteral("cannot read the mount table %1: %2").arg(path, file.errorString()));
    return {};
  }
  return parse(file.readAll());
}
