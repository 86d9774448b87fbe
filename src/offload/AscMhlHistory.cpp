#include "offload/AscMhlHistory.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QRegularExpression>

#include <libxml/xmlwriter.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/ReplacementFile.h"
#include "formats/XmlUtilities.h"
#include "offload/C4Id.h"
#include "offload/OffloadHash.h"

#ifndef FENLO_VERSION
#define FENLO_VERSION "0"
#endif

namespace {

const QRegularExpression& manifestName() {
  static const QRegularExpression pattern(QStringLiteral("^(\\d{4,})_.*\\.mhl$"));
  return pattern;
}

// A small owner of libxml2's writer over a memory buffer.
class XmlOut {
 public:
  XmlOut() : buffer_(xmlBufferCreate()), writer_(xmlNewTextWriterMemory(buffer_, 0)) {
    xmlTextWriterSetIndent(writer_, 1);
    xmlTextWriterSetIndentString(writer_, BAD_CAST "  ");
    xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", nullptr);
  }
  ~XmlOut() {
    if (writer_) xmlFreeTextWriter(writer_);
    xmlBufferFree(buffer_);
  }
  void start(const char* name) { xmlTextWriterStartElement(writer_, BAD_CAST name); }
  void attribute(const char* name, const QString& value) {
    xmlTextWriterWriteAttribute(writer_, BAD_CAST name, BAD_CAST value.toUtf8().constData());
  }
  void text(const QString& value) { xmlTextWriterWriteString(writer_, BAD_CAST value.toUtf8().constData()); }
  void end() { xmlTextWriterEndElement(writer_); }
  void element(const char* name, const QString& value) {
    start(name);
    text(value);
    end();
  }
  QByteArray finish() {
    xmlTextWriterEndDocument(writer_);
    xmlFreeTextWriter(writer_);
    writer_ = nullptr;
    return QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buffer_)), xmlBufferLength(buffer_));
  }

 private:
  xmlBufferPtr buffer_;
  xmlTextWriterPtr writer_;
};

XmlNode child(const XmlNode& node, const QString& name) {
  for (const XmlNode& each : node.children())
    if (each.isElement() && each.name() == name) return each;
  return {};
}

// XML 1.0 cannot carry most control characters, even as references, and
// readers drop them: a path holding one is written with those characters
// (and "%") percent-encoded, and says so, so that it is read back exactly.
bool xmlCannotCarry(QChar c) {
  return (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r')) ||
         c.unicode() == 0xfffe || c.unicode() == 0xffff;
}

bool needsEscaping(const QString& path) { return std::any_of(path.begin(), path.end(), xmlCannotCarry); }

QString escaped(const QString& path) {
  QString out;
  for (const QChar c : path) {
    if (xmlCannotCarry(c) || c == QLatin1Char('%'))
      out += QString::fromLatin1(QString(c).toUtf8().toPercentEncoding());
    else
      out += c;
  }
  return out;
}

QString systemReason() { return QString::fromLocal8Bit(strerror(errno)); }

// A new file of the history, written whole and flushed under a temporary
// name; nothing is under its final name until commit. History files are
// shared like the copies: they take the folder's permissions.
struct PendingFile {
  explicit PendingFile(const QString& path) : file(path, {true, true}) {}
  bool write(const QByteArray& bytes, QString* reason) {
    if (!file.isReserved()) {
      if (reason) *reason = QStringLiteral("cannot write %1: %2").arg(file.destination(), file.failure());
      return false;
    }
    QFile out(file.path());
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush() ||
        ::fsync(out.handle()) != 0) {
      if (reason) *reason = QStringLiteral("cannot write %1: %2").arg(file.destination(), out.errorString());
      return false;
    }
    return true;
  }
  ReplacementFile file;
};

}  // namespace

AscMhlHistory::AscMhlHistory(const QString& cardCopyFolder)
    : folder_(cardCopyFolder + QLatin1Char('/') + QLatin1String(kFolderName)) {}

QString AscMhlHistory::isoDate(const QDateTime& date) {
  QDateTime local = date.toLocalTime();
  local = local.toOffsetFromUtc(local.offsetFromUtc());
  return local.toString(Qt::ISODate);
}

bool AscMhlHistory::load(QString* reason) {
  generations_ = 0;
  chain_.clear();
  unchained_.clear();
  latest_.clear();
  lastGood_.clear();
  QDir dir(folder_);
  if (!dir.exists()) return true;
  if (!readChain(reason)) return false;
  QStringList names = dir.entryList({QStringLiteral("*.mhl")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    const auto match = manifestName().match(name);
    if (!match.hasMatch()) continue;
    generations_ = std::max(generations_, match.captured(1).toInt());
    if (!readManifest(dir.filePath(name), reason)) return false;
    if (std::none_of(chain_.begin(), chain_.end(), [&](const ChainLink& link) { return link.path == name; }))
      unchained_.append({match.captured(1).toInt(), name, {}});
  }
  for (const ChainLink& link : chain_) generations_ = std::max(generations_, link.sequence);
  return true;
}

bool AscMhlHistory::readChain(QString* reason) {
  const QString path = folder_ + QLatin1Char('/') + QLatin1String(kChainName);
  if (!QFile::exists(path)) return true;
  const auto document = XmlDocument::fromFile(path);
  if (!document) {
    if (reason) *reason = QStringLiteral("cannot read %1").arg(path);
    return false;
  }
  for (const XmlNode& node : document->root().children()) {
    if (!node.isElement() || node.name() != QLatin1String("hashlist")) continue;
    ChainLink link;
    link.sequence = node.attribute(QStringLiteral("sequencenr")).value_or(QString()).toInt();
    link.path = child(node, QStringLiteral("path")).stringValue();
    link.c4 = child(node, QStringLiteral("c4")).stringValue().trimmed();
    chain_.append(link);
  }
  return true;
}

bool AscMhlHistory::readManifest(const QString& path, QString* reason) {
  const auto document = XmlDocument::fromFile(path);
  if (!document) {
    if (reason) *reason = QStringLiteral("cannot read %1").arg(path);
    return false;
  }
  const XmlNode hashes = child(document->root(), QStringLiteral("hashes"));
  for (const XmlNode& hash : hashes.children()) {
    if (!hash.isElement() || hash.name() != QLatin1String("hash")) continue;
    Entry entry;
    for (const XmlNode& field : hash.children()) {
      if (!field.isElement()) continue;
      if (field.name() == QLatin1String("path")) {
        // Exactly as written: a card's names may begin or end with spaces or a line break.
        entry.path = field.stringValue();
        if (field.attribute(QStringLiteral("escaping")) == QLatin1String("percent"))
          entry.path = QString::fromUtf8(QByteArray::fromPercentEncoding(entry.path.toUtf8()));
        entry.size = field.attribute(QStringLiteral("size")).value_or(QString()).toLongLong();
        entry.lastModified = QDateTime::fromString(
            field.attribute(QStringLiteral("lastmodificationdate")).value_or(QString()), Qt::ISODate);
      } else if (OffloadHash::fromName(field.name()).has_value()) {
        entry.format = field.name();
        entry.hash = field.stringValue().trimmed().toLower();
        entry.action = field.attribute(QStringLiteral("action")).value_or(QStringLiteral("original"));
        entry.hashDate =
            QDateTime::fromString(field.attribute(QStringLiteral("hashdate")).value_or(QString()), Qt::ISODate);
      }
    }
    // A later generation replaces what an earlier one said; a failed check
    // means the copy is no longer known to be good.
    if (entry.path.isEmpty() || entry.hash.isEmpty()) continue;
    remember(entry);
  }
  return true;
}

void AscMhlHistory::remember(const Entry& entry) {
  if (entry.action == QLatin1String("failed")) {
    latest_.remove(entry.path);
  } else {
    latest_.insert(entry.path, entry);
    lastGood_.insert(entry.path, entry);
  }
}

std::optional<AscMhlHistory::Entry> AscMhlHistory::latest(const QString& path) const {
  const auto found = latest_.constFind(path);
  if (found == latest_.constEnd()) return std::nullopt;
  return *found;
}

std::optional<AscMhlHistory::Entry> AscMhlHistory::lastGood(const QString& path) const {
  const auto found = lastGood_.constFind(path);
  if (found == lastGood_.constEnd()) return std::nullopt;
  return *found;
}

QList<AscMhlHistory::Entry> AscMhlHistory::latestEntries() const {
  QList<Entry> entries = latest_.values();
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return entries;
}

QByteArray AscMhlHistory::manifestXml(const QList<Entry>& entries, const QString& process,
                                      const QStringList& ignorePatterns, const QDateTime& created) {
  XmlOut out;
  out.start("hashlist");
  out.attribute("version", QStringLiteral("2.0"));
  out.attribute("xmlns", QStringLiteral("urn:ASC:MHL:v2.0"));
  out.start("creatorinfo");
  out.element("creationdate", isoDate(created));
  out.element("hostname", QSysInfo::machineHostName());
  out.start("tool");
  out.attribute("version", QStringLiteral(FENLO_VERSION));
  out.text(QStringLiteral("fenlo-offload"));
  out.end();
  out.end();
  out.start("processinfo");
  out.element("process", process);
  out.start("ignore");
  for (const QString& pattern : ignorePatterns) out.element("pattern", pattern);
  out.end();
  out.end();
  out.start("hashes");
  for (const Entry& entry : entries) {
    out.start("hash");
    out.start("path");
    out.attribute("size", QString::number(entry.size));
    out.attribute("lastmodificationdate", isoDate(entry.lastModified));
    if (needsEscaping(entry.path)) {
      out.attribute("escaping", QStringLiteral("percent"));
      out.text(escaped(entry.path));
    } else {
      out.text(entry.path);
    }
    out.end();
    out.start(entry.format.toLatin1().constData());
    out.attribute("action", entry.action);
    out.attribute("hashdate", isoDate(entry.hashDate));
    out.text(entry.hash);
    out.end();
    out.end();
  }
  out.end();
  out.end();
  return out.finish();
}

QByteArray AscMhlHistory::chainXml(const QList<ChainLink>& chain) {
  XmlOut out;
  out.start("ascmhldirectory");
  out.attribute("xmlns", QStringLiteral("urn:ASC:MHL:DIRECTORY:v2.0"));
  for (const ChainLink& link : chain) {
    out.start("hashlist");
    out.attribute("sequencenr", QString::number(link.sequence));
    out.element("path", link.path);
    out.element("c4", link.c4);
    out.end();
  }
  out.end();
  return out.finish();
}

bool AscMhlHistory::writeGeneration(const QList<Entry>& entries, const QString& cardName, const QString& process,
                                    const QStringList& ignorePatterns, QString* manifestPath, QString* reason) {
  if (!QDir().mkpath(folder_)) {
    if (reason) *reason = QStringLiteral("cannot create %1: %2").arg(folder_, systemReason());
    return false;
  }
  const QDateTime now = QDateTime::currentDateTime();
  const int sequence = generations_ + 1;
  // The card's name is cut (at a character) where the manifest's name would pass the name limit.
  QString shownName = cardName;
  while (QFile::encodeName(shownName).size() > 200) shownName.chop(1);
  const QString name = QStringLiteral("%1_%2_%3.mhl")
                           .arg(sequence, 4, 10, QLatin1Char('0'))
                           .arg(shownName, now.toUTC().toString(QStringLiteral("yyyy-MM-dd_HHmmss'Z'")));
  const QString path = folder_ + QLatin1Char('/') + name;
  const QByteArray manifest = manifestXml(entries, process, ignorePatterns, now);
  // The chain lists every generation: the new one, and any an earlier run
  // left outside it (one stopped between its two files).
  QList<ChainLink> chain = chain_;
  for (const ChainLink& left : unchained_) {
    const auto c4 = C4Id::ofFile(folder_ + QLatin1Char('/') + left.path);
    if (c4) chain.append({left.sequence, left.path, *c4});
  }
  chain.append({sequence, name, C4Id::ofBytes(manifest)});
  std::stable_sort(chain.begin(), chain.end(),
                   [](const ChainLink& a, const ChainLink& b) { return a.sequence < b.sequence; });
  // Both files are written whole before either gets its name, so a full
  // disk leaves the history as it was; a manifest is never rewritten (its
  // generation number is taken only once).
  PendingFile newManifest(path);
  PendingFile newChain(folder_ + QLatin1Char('/') + QLatin1String(kChainName));
  if (!newManifest.write(manifest, reason) || !newChain.write(chainXml(chain), reason)) return false;
  QString why;
  if (!newManifest.file.commit(false, &why)) {
    if (reason) *reason = QStringLiteral("cannot %1").arg(why);
    return false;
  }
  if (!newChain.file.commit(true, &why)) {
    // No manifest outside the chain: the generation is taken back.
    ::unlink(QFile::encodeName(path).constData());
    if (reason) *reason = QStringLiteral("cannot %1").arg(why);
    return false;
  }
  chain_ = chain;
  unchained_.clear();
  generations_ = sequence;
  for (const Entry& entry : entries) remember(entry);
  if (manifestPath) *manifestPath = path;
  return true;
}
