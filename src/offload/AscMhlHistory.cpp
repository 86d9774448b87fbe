#include "offload/AscMhlHistory.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QRegularExpression>

#include <libxml/xmlwriter.h>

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

bool writeFile(const QString& path, const QByteArray& bytes, bool replace, QString* reason) {
  ReplacementFile file(path);
  QFile out(file.path());
  if (!file.isReserved() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
    if (reason) *reason = QStringLiteral("cannot write %1").arg(path);
    return false;
  }
  out.close();
  if (!file.commit(replace)) {
    if (reason) *reason = QStringLiteral("cannot move %1 into place").arg(path);
    return false;
  }
  return true;
}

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
  latest_.clear();
  QDir dir(folder_);
  if (!dir.exists()) return true;
  if (!readChain(reason)) return false;
  QStringList names = dir.entryList({QStringLiteral("*.mhl")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    const auto match = manifestName().match(name);
    if (!match.hasMatch()) continue;
    generations_ = std::max(generations_, match.captured(1).toInt());
    if (!readManifest(dir.filePath(name), reason)) return false;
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
    link.path = child(node, QStringLiteral("path")).stringValue().trimmed();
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
        entry.path = field.stringValue().trimmed();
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
    if (entry.action == QLatin1String("failed"))
      latest_.remove(entry.path);
    else
      latest_.insert(entry.path, entry);
  }
  return true;
}

std::optional<AscMhlHistory::Entry> AscMhlHistory::latest(const QString& path) const {
  const auto found = latest_.constFind(path);
  if (found == latest_.constEnd()) return std::nullopt;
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
    out.text(entry.path);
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

QByteArray AscMhlHistory::chainXml() const {
  XmlOut out;
  out.start("ascmhldirectory");
  out.attribute("xmlns", QStringLiteral("urn:ASC:MHL:DIRECTORY:v2.0"));
  for (const ChainLink& link : chain_) {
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
    if (reason) *reason = QStringLiteral("cannot create %1").arg(folder_);
    return false;
  }
  const QDateTime now = QDateTime::currentDateTime();
  const int sequence = generations_ + 1;
  const QString name = QStringLiteral("%1_%2_%3.mhl")
                           .arg(sequence, 4, 10, QLatin1Char('0'))
                           .arg(cardName, now.toUTC().toString(QStringLiteral("yyyy-MM-dd_HHmmss'Z'")));
  const QString path = folder_ + QLatin1Char('/') + name;
  const QByteArray manifest = manifestXml(entries, process, ignorePatterns, now);
  // A manifest is never rewritten: the generation number is taken only once.
  if (!writeFile(path, manifest, false, reason)) return false;
  chain_.append({sequence, name, C4Id::ofBytes(manifest)});
  if (!writeFile(folder_ + QLatin1Char('/') + QLatin1String(kChainName), chainXml(), true, reason)) return false;
  generations_ = sequence;
  for (const Entry& entry : entries) {
    if (entry.action == QLatin1String("failed"))
      latest_.remove(entry.path);
    else
      latest_.insert(entry.path, entry);
  }
  if (manifestPath) *manifestPath = path;
  return true;
}
