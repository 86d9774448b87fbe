#include "formats/XmlUtilities.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <QFile>

#include <sys/stat.h>

#include <ctime>

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/ByteReader.h"
#include "base/Diagnostics.h"
#include "base/ReplacementFile.h"

namespace {

// NOERROR/NOWARNING keep libxml2 from printing on stderr for every repaired
// file; NONET forbids fetches. NOENT and DTDLOAD are deliberately absent.
constexpr int kParseOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void initialiseLibxml() {
  // xmlInitParser must run once before threads parse concurrently.
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

QString fromXmlChar(const xmlChar* text) {
  return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

QByteArray toXmlBytes(const QString& text) { return text.toUtf8(); }

const xmlChar* asXmlChar(const QByteArray& bytes) { return reinterpret_cast<const xmlChar*>(bytes.constData()); }

bool isBlankText(xmlNodePtr node) { return node->type == XML_TEXT_NODE && xmlIsBlankNode(node); }

// The nodes a walk sees: elements, non-blank text, CDATA and entity
// references (the latter serialise as "&name;" and have no value).
bool takesPartInWalks(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
      return true;
    case XML_TEXT_NODE:
      return !isBlankText(node);
    default:
      return false;
  }
}

void appendText(xmlNodePtr node, QString& out) {
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    switch (child->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        out += fromXmlChar(child->content);
        break;
      case XML_ELEMENT_NODE:
        appendText(child, out);
        break;
      default:  // entity references are never expanded
        break;
    }
  }
}

void collectDescendants(const std::shared_ptr<xmlDoc>& doc, xmlNodePtr node, QList<XmlNode>& out) {
  // Entity reference nodes point at the entity's children; never descend.
  if (node->type == XML_ENTITY_REF_NODE) return;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (!takesPartInWalks(child)) continue;
    out.append(XmlNode(doc, child));
    collectDescendants(doc, child, out);
  }
}

int meaningfulChildCount(xmlNodePtr node) {
  if (node->type == XML_ENTITY_REF_NODE) return 0;
  int count = 0;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (takesPartInWalks(child)) ++count;
  }
  return count;
}

// Quick screen before serialising: an element's text form starts with "<" and
// its qualified name, so a prefix naming another element cannot match.
bool couldStartWith(const XmlNode& node, const QString& tagPrefix) {
  if (!tagPrefix.startsWith(QLatin1Char('<'))) return true;
  if (!node.isElement()) return true;
  qsizetype end = 1;
  while (end < tagPrefix.size()) {
    const QChar c = tagPrefix.at(end);
    if (c == QLatin1Char(' ') || c == QLatin1Char('>') || c == QLatin1Char('/') || c == QLatin1Char('\t')) break;
    ++end;
  }
  const QString namePart = tagPrefix.mid(1, end - 1);
  const QString name = node.name();
  // With the name closed in the prefix it must be the whole name.
  return end < tagPrefix.size() ? name == namePart : name.startsWith(namePart);
}


// Where each element's text form lies inside the root's text form, elements
// in document order (the root first). The save writes "<" only to open markup
// (text and attribute values carry "&lt;", ">" likewise), so a scan of the
// root's form finds every element's opening and closing tag. Empty when the
// form does not scan as expected; callers then serialise node by node.
std::vector<std::pair<qsizetype, qsizetype>> elementRanges(const QString& text) {
  std::vector<std::pair<qsizetype, qsizetype>> ranges;
  std::vector<size_t> open;
  auto skipPast = [&text](qsizetype from, QLatin1StringView end) {
    const qsizetype at = text.indexOf(end, from);
    return at < 0 ? qsizetype(-1) : at + end.size();
  };
  qsizetype i = 0;
  while ((i = text.indexOf(QLatin1Char('<'), i)) >= 0) {
    const QStringView rest = QStringView(text).mid(i);
    if (rest.startsWith(u"<!--")) {
      i = skipPast(i + 4, QLatin1StringView("-->"));
    } else if (rest.startsWith(u"<![CDATA[")) {
      i = skipPast(i + 9, QLatin1StringView("]]>"));
    } else if (rest.startsWith(u"<?")) {
      i = skipPast(i + 2, QLatin1StringView("?>"));
    } else if (rest.startsWith(u"</")) {
      const qsizetype end = text.indexOf(QLatin1Char('>'), i);
      if (end < 0 || open.empty()) return {};
      ranges[open.back()].second = end + 1;
      open.pop_back();
      i = end + 1;
    } else {
      const qsizetype end = text.indexOf(QLatin1Char('>'), i);
      if (end < 0) return {};
      ranges.emplace_back(i, -1);
      if (text.at(end - 1) == QLatin1Char('/')) {
        ranges.back().second = end + 1;
      } else {
        open.push_back(ranges.size() - 1);
      }
      i = end + 1;
    }
    if (i < 0) return {};
  }
  if (!open.empty()) return {};
  return ranges;
}

}  // namespace

// ---------------------------------------------------------------- XmlNode

bool XmlNode::isElement() const { return node_ != nullptr && node_->type == XML_ELEMENT_NODE; }

QString XmlNode::name() const {
  if (!isElement()) return QString();
  const QString local = fromXmlChar(node_->name);
  if (node_->ns != nullptr && node_->ns->prefix != nullptr) {
    return fromXmlChar(node_->ns->prefix) + QLatin1Char(':') + local;
  }
  return local;
}

QString XmlNode::textForm() const {
  if (node_ == nullptr) return QString();
  xmlBufferPtr buffer = xmlBufferCreate();
  if (buffer == nullptr) return QString();
  // The library's default grows the buffer to the exact size on every write:
  // a reallocation per write, quadratic for a large node.
  xmlBufferSetAllocationScheme(buffer, XML_BUFFER_ALLOC_DOUBLEIT);
  // A UTF-8 save context keeps non-ASCII characters as they are instead of
  // turning them into character references.
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
  QString result;
  if (save != nullptr) {
    const xmlStructuredErrorFunc previousHandler = xmlStructuredError;
    void* const previousContext = xmlStructuredErrorContext;
    // The save reports recovered text that is not UTF-8 through the thread's
    // error channel, which prints on stderr; a text form is only read. (The
    // handler's error argument lost its const-ness across libxml2 versions.)
    xmlSetStructuredErrorFunc(nullptr, [](void*, auto) {});
    xmlSaveTree(save, node_);
    xmlSaveClose(save);
    xmlSetStructuredErrorFunc(previousContext, previousHandler);
    result = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  }
  xmlBufferFree(buffer);
  return result;
}

QString XmlNode::stringValue() const {
  if (node_ == nullptr) return QString();
  if (node_->type == XML_TEXT_NODE || node_->type == XML_CDATA_SECTION_NODE) return fromXmlChar(node_->content);
  if (node_->type != XML_ELEMENT_NODE) return QString();
  QString out;
  appendText(node_, out);
  return out;
}

QList<XmlNode> XmlNode::children() const {
  QList<XmlNode> out;
  if (node_ == nullptr || node_->type == XML_ENTITY_REF_NODE) return out;
  for (xmlNodePtr child = node_->children; child != nullptr; child = child->next) {
    if (takesPartInWalks(child)) out.append(XmlNode(document_, child));
  }
  return out;
}

XmlNode XmlNode::parent() const {
  if (node_ == nullptr || node_->parent == nullptr || node_->parent->type != XML_ELEMENT_NODE) return XmlNode();
  return XmlNode(document_, node_->parent);
}

std::optional<QString> XmlNode::attribute(const QString& name) const {
  if (!isElement()) return std::nullopt;
  const QByteArray key = toXmlBytes(name);
  xmlAttrPtr attr = xmlHasProp(node_, asXmlChar(key));
  if (attr == nullptr || attr->type != XML_ATTRIBUTE_NODE) return std::nullopt;
  // Literal text only: xmlGetProp would expand entity references.
  QString result;
  for (xmlNodePtr child = attr->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE) result += fromXmlChar(child->content);
  }
  return result;
}

// ------------------------------------------------------------ XmlDocument

struct XmlDocument::Scan {
  QList<XmlNode> nodes;              // nodesAfterRoot
  std::vector<size_t> elementIndex;  // per node: its element number in the root's form (root 0), else 0
  size_t elements = 1;               // the root and the elements inside it
  std::once_flag nodesOnce;
  // Filled on first need: the root's text form and each element's place in
  // it, root first (no places when the form does not scan as expected).
  QString wholeForm;
  std::vector<std::pair<qsizetype, qsizetype>> ranges;
  std::once_flag formOnce;
};

XmlDocument::XmlDocument(std::shared_ptr<_xmlDoc> document)
    : document_(std::move(document)), scan_(std::make_shared<Scan>()) {}

const XmlDocument::Scan& XmlDocument::scan() const {
  std::call_once(scan_->nodesOnce, [this] {
    Scan& scan = *scan_;
    scan.nodes = nodesAfterRoot();
    scan.elementIndex.reserve(size_t(scan.nodes.size()));
    for (const XmlNode& node : scan.nodes) {
      // Nodes beside the root (at document level) are not in the root's form.
      const bool inRoot = node.isElement() && node.parent().raw() != nullptr;
      scan.elementIndex.push_back(inRoot ? scan.elements++ : 0);
    }
  });
  return *scan_;
}

const XmlDocument::Scan& XmlDocument::scanWithForm() const {
  const Scan& nodes = scan();
  std::call_once(scan_->formOnce, [this] {
    Scan& scan = *scan_;
    scan.wholeForm = root().textForm();
    scan.ranges = elementRanges(scan.wholeForm);
    // Only a scan that found exactly the tree's elements is used.
    if (scan.ranges.size() != scan.elements) scan.ranges.clear();
  });
  return nodes;
}

std::optional<XmlDocument> XmlDocument::fromBytes(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > kMaximumFileSize) return std::nullopt;
  initialiseLibxml();
  xmlDocPtr doc = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions);
  if (doc == nullptr) return std::nullopt;
  std::shared_ptr<xmlDoc> owned(doc, xmlFreeDoc);
  if (xmlDocGetRootElement(doc) == nullptr) return std::nullopt;
  return XmlDocument(std::move(owned));
}

std::optional<XmlDocument> XmlDocument::fromFile(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const std::optional<qint64> size = ByteReader::fileSize(path);
  if (!size) return std::nullopt;
  if (*size > kMaximumFileSize) {
    Diagnostics::log(QStringLiteral("%1 is %2 bytes, larger than any camera writes a sidecar (%3 bytes); not read")
                         .arg(path)
                         .arg(*size)
                         .arg(kMaximumFileSize));
    return std::nullopt;
  }
  const std::optional<QByteArray> bytes = ByteReader::readFile(path, 0, kMaximumFileSize);
  if (!bytes) return std::nullopt;
  return fromBytes(*bytes);
}

namespace {

// A file as it stood when it was read.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::optional<FileStamp> stampOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// A file changed closer to its reading than this may change again without
// its times showing it (FAT keeps two seconds).
constexpr time_t kUnsettledSeconds = 3;

struct KeptDocument {
  QString path;
  FileStamp stamp;
  XmlDocument document;
};

thread_local std::optional<KeptDocument> keptDocument;

}  // namespace

std::optional<XmlDocument> XmlDocument::fromFileKeptWhileUnchanged(const QString& path) {
  const std::optional<FileStamp> stamp = stampOf(path);
  if (stamp && keptDocument && keptDocument->stamp == *stamp && keptDocument->path == path)
    return keptDocument->document;
  std::optional<XmlDocument> document = fromFile(path);
  // Read after the stamp: a change in between shows as a newer stamp next time.
  if (document && stamp && ::time(nullptr) - stamp->modified.tv_sec >= kUnsettledSeconds) {
    keptDocument = KeptDocument{path, *stamp, *document};
  }
  return document;
}

XmlNode XmlDocument::root() const { return XmlNode(document_, xmlDocGetRootElement(document_.get())); }

QList<XmlNode> XmlDocument::nodesAfterRoot() const {
  QList<XmlNode> out;
  xmlNodePtr root = xmlDocGetRootElement(document_.get());
  if (root == nullptr) return out;
  collectDescendants(document_, root, out);
  // Nodes after the root element at document level (rare) come last.
  for (xmlNodePtr sibling = root->next; sibling != nullptr; sibling = sibling->next) {
    if (!takesPartInWalks(sibling)) continue;
    out.append(XmlNode(document_, sibling));
    collectDescendants(document_, sibling, out);
  }
  return out;
}

QByteArray XmlDocument::serialise() const {
  xmlChar* memory = nullptr;
  int size = 0;
  const char* encoding = document_->encoding ? reinterpret_cast<const char*>(document_->encoding) : "UTF-8";
  xmlDocDumpMemoryEnc(document_.get(), &memory, &size, encoding);
  if (memory == nullptr) return QByteArray();
  QByteArray out(reinterpret_cast<const char*>(memory), size);
  xmlFree(memory);
  return out;
}

// ----------------------------------------------------------- XmlUtilities

// Serialising every candidate element on its own costs its depth times the
// file's size when matching elements nest (a hostile sidecar nests hundreds),
// so the root is serialised once and each element's form is read out of it.
std::optional<QString> XmlUtilities::findTagLine(const QString& tagPrefix, const XmlDocument& document,
                                                 const QString& descriptor) {
  const XmlDocument::Scan& scan = document.scan();
  bool useRanges = true;          // until a form read out of the root's differs from the node's own
  std::vector<qsizetype> found;   // where descriptor occurs in the root's form
  bool searched = false;
  for (qsizetype n = 0; n < scan.nodes.size(); ++n) {
    const XmlNode& node = scan.nodes.at(n);
    const size_t element = scan.elementIndex[size_t(n)];  // 0 for nodes beside the root
    if (!couldStartWith(node, tagPrefix)) continue;
    if (element != 0 && useRanges) {
      const std::vector<std::pair<qsizetype, qsizetype>>& ranges = document.scanWithForm().ranges;
      if (!ranges.empty()) {
        const QString& whole = scan.wholeForm;
        if (!searched) {
          searched = true;
          if (!descriptor.isNull() && !descriptor.isEmpty()) {
            for (qsizetype at = whole.indexOf(descriptor); at >= 0; at = whole.indexOf(descriptor, at + 1))
              found.push_back(at);
          }
        }
        const auto [start, end] = ranges[element];
        if (!QStringView(whole).mid(start, end - start).startsWith(tagPrefix)) continue;
        if (!descriptor.isEmpty()) {
          const auto first = std::lower_bound(found.begin(), found.end(), start);
          if (first == found.end() || *first + descriptor.size() > end) continue;
        }
        const QString text = whole.mid(start, end - start);
        // The scan's answer is the node's own form; if not, serialise it alone.
        if (text == node.textForm()) return text;
        useRanges = false;
      } else {
        useRanges = false;
      }
    }
    const QString text = node.textForm();
    if (!text.startsWith(tagPrefix)) continue;
    if (!descriptor.isNull() && !text.contains(descriptor)) continue;
    return text;
  }
  return std::nullopt;
}

std::optional<QString> XmlUtilities::findXmlTagInfo(const QString& tagPrefix, const XmlDocument& document,
                                                    const QString& descriptor) {
  std::optional<QString> line = findTagLine(tagPrefix, document, descriptor);
  if (!line || !descriptor.isNull()) return line;
  QString closing = tagPrefix;
  closing.replace(QLatin1String("<"), QLatin1String("</"));
  QString content = *line;
  content.remove(tagPrefix);
  content.remove(closing);
  return content;
}

std::optional<QString> XmlUtilities::findXmlTagInfo(const QString& tagPrefix, const QString& filePath,
                                                    const QString& descriptor) {
  std::optional<XmlDocument> document = XmlDocument::fromFile(filePath);
  if (!document) return std::nullopt;
  return findXmlTagInfo(tagPrefix, *document, descriptor);
}

std::optional<QString> XmlUtilities::findXmlTagInfo(const QString& tagPrefix, const QString& filePath) {
  return findXmlTagInfo(tagPrefix, filePath, QString());
}

std::optional<QString> XmlUtilities::stripValueFromInfo(const std::optional<QString>& info,
                                                        const QString& descriptor) {
  if (!info || descriptor.isEmpty()) return std::nullopt;
  const qsizetype at = info->indexOf(descriptor);
  if (at < 0) return std::nullopt;
  const qsizetype open = info->indexOf(QLatin1Char('"'), at);
  if (open < 0) return std::nullopt;
  const qsizetype close = info->indexOf(QLatin1Char('"'), open + 1);
  if (close < 0) return std::nullopt;
  return info->mid(open + 1, close - open - 1);
}

QVariantMap XmlUtilities::leafKeysAndValues(const XmlDocument& document) {
  QVariantMap out;
  for (const XmlNode& node : document.nodesAfterRoot()) {
    if (meaningfulChildCount(node.raw()) != 0) continue;
    const XmlNode parent = node.parent();
    if (parent.isNull()) continue;
    out.insert(parent.name(), node.stringValue());
  }
  return out;
}

QVariantMap XmlUtilities::leafKeysAndValuesFromXmlFile(const QString& filePath) {
  std::optional<XmlDocument> document = XmlDocument::fromFile(filePath);
  return document ? leafKeysAndValues(*document) : QVariantMap();
}

QList<XmlNode> XmlUtilities::allDescendantsForNode(const XmlNode& node) {
  QList<XmlNode> out;
  for (const XmlNode& child : node.children()) {
    out.append(child);
    out.append(allDescendantsForNode(child));
  }
  return out;
}

std::optional<XmlNode> XmlUtilities::nodeWithName(const QString& name, const XmlDocument& document) {
  for (const XmlNode& node : document.nodesAfterRoot()) {
    if (node.isElement() && node.name() == name) return node;
  }
  return std::nullopt;
}

std::optional<XmlNode> XmlUtilities::nodeWithName(const QString& name, const QString& filePath) {
  std::optional<XmlDocument> document = XmlDocument::fromFile(filePath);
  if (!document) return std::nullopt;
  return nodeWithName(name, *document);
}

std::optional<XmlNode> XmlUtilities::childNodeWithName(const QString& name, const XmlNode& parent) {
  for (const XmlNode& child : parent.children()) {
    if (child.isElement() && child.name() == name) return child;
  }
  return std::nullopt;
}

bool XmlUtilities::removeXMLNode(const QString& name, const QString& filePath, bool tagIsHeader) {
  std::optional<XmlDocument> document = XmlDocument::fromFile(filePath);
  if (!document) return false;
  const QString opening = QStringLiteral("<%1>").arg(name);
  xmlNodePtr target = nullptr;
  for (const XmlNode& node : document->nodesAfterRoot()) {
    if (couldStartWith(node, opening) && node.textForm().startsWith(opening)) {
      target = node.raw();
      break;
    }
  }
  if (target == nullptr) return true;  // nothing to remove; the file stays as it is
  while (target->children != nullptr) {
    xmlNodePtr child = target->children;
    xmlUnlinkNode(child);
    xmlFreeNode(child);
  }
  if (tagIsHeader) {
    xmlUnlinkNode(target);
    xmlFreeNode(target);
  }
  const QByteArray bytes = document->serialise();
  if (bytes.isEmpty()) return false;
  return writeFileAtomically(filePath, bytes);
}

XmlNode XmlUtilities::createElementWithName(const QString& name, const QStringList& attributeNames,
                                            const QVariantList& attributeValues, const QString& stringValue) {
  initialiseLibxml();
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (doc == nullptr) return XmlNode();
  std::shared_ptr<xmlDoc> owned(doc, xmlFreeDoc);
  const QByteArray nameBytes = toXmlBytes(name);
  xmlNodePtr element = xmlNewDocNode(doc, nullptr, asXmlChar(nameBytes), nullptr);
  if (element == nullptr) return XmlNode();
  xmlDocSetRootElement(doc, element);
  if (!stringValue.isEmpty()) {
    const QByteArray text = toXmlBytes(stringValue);
    xmlNodeAddContent(element, asXmlChar(text));
  }
  if (attributeNames.size() == attributeValues.size()) {
    for (qsizetype i = 0; i < attributeNames.size(); ++i) {
      if (attributeValues.at(i).typeId() != QMetaType::QString) continue;
      const QByteArray key = toXmlBytes(attributeNames.at(i));
      const QByteArray value = toXmlBytes(attributeValues.at(i).toString());
      xmlNewProp(element, asXmlChar(key), asXmlChar(value));
    }
  }
  return XmlNode(owned, element);
}

bool XmlUtilities::writeFileAtomically(const QString& filePath, const QByteArray& bytes) {
  QString reason;
  if (!ReplacementFile::writeAtomically(filePath, bytes, &reason)) {
    Diagnostics::log(QStringLiteral("XML file could not be written: %1 (%2)").arg(filePath, reason));
    return false;
  }
  return true;
}
