#pragma once

// Tolerant XML reading and editing of camera sidecar files, over libxml2.
//
// Every parse uses XML_PARSE_RECOVER | XML_PARSE_NONET and never
// XML_PARSE_NOENT or XML_PARSE_DTDLOAD: markup damage is repaired, nothing is
// fetched from the network, and entities are never expanded (neither external
// files nor billion-laughs chains get in). Text values are gathered from text
// and CDATA nodes only, so an entity reference contributes nothing.
//
// Walks visit nodes in document order starting with the node after the root
// element (the root itself is never examined). Whitespace-only text,
// comments and processing instructions are not part of the walk.
//
// Writes go to a temporary file in the target's own folder that is renamed
// into place, so a failed edit leaves the original file as it was.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

struct _xmlDoc;
struct _xmlNode;

class XmlNode {
 public:
  XmlNode() = default;
  XmlNode(std::shared_ptr<_xmlDoc> document, _xmlNode* node) : document_(std::move(document)), node_(node) {}

  bool isNull() const { return node_ == nullptr; }
  bool isElement() const;
  // The element's qualified name; an empty text for other nodes.
  QString name() const;
  // The node's whole serialised markup (opening tag, attributes, content,
  // closing tag); the escaped text for a text node.
  QString textForm() const;
  // The concatenated text below the node (entity references add nothing).
  QString stringValue() const;
  // Direct children taking part in walks.
  QList<XmlNode> children() const;
  // The parent element, or a null node at the top.
  XmlNode parent() const;
  // An attribute's value; none when it is absent.
  std::optional<QString> attribute(const QString& name) const;

  _xmlNode* raw() const { return node_; }

 private:
  std::shared_ptr<_xmlDoc> document_;
  _xmlNode* node_ = nullptr;
};

class XmlDocument {
 public:
  // Files larger than this are not sidecars; they are refused (logged) before
  // parsing. The largest a camera writes are disc-wide clip lists (an XDCAM
  // disc's MEDIAPRO.XML: about 1 KB a clip, a few hundred clips, well under
  // 1 MB); P2 and XDCAM EX clip files are tens of KB. 8 MiB leaves room for
  // many times that while a parse stays far below a second and 100 MB.
  static constexpr qint64 kMaximumFileSize = 8 * 1024 * 1024;

  // None when the bytes hold no element at all (empty, binary, hopeless).
  static std::optional<XmlDocument> fromBytes(const QByteArray& bytes);
  static std::optional<XmlDocument> fromFile(const QString& path);
  // fromFile, except that the last file read this way on the calling thread
  // is kept and answered again while the file is unchanged (same file, size,
  // modification and change times) and it had settled (last changed seconds
  // before it was read): a family asks one clip's file for several values in
  // turn. The document answered is shared with the kept one; it is only read.
  static std::optional<XmlDocument> fromFileKeptWhileUnchanged(const QString& path);

  XmlNode root() const;
  // Every node after the root element in document order (each node before
  // its own descendants).
  QList<XmlNode> nodesAfterRoot() const;
  // The document in its declared encoding (UTF-8 when none was declared).
  QByteArray serialise() const;

  _xmlDoc* raw() const { return document_.get(); }

  // The walk's nodes and the root's text form with each element's place in
  // it, made once per parsed document on first use and shared by its
  // copies: a family asks one sidecar for several values. The tree is only
  // read once it has been scanned (removeXMLNode edits a document of its own).
  struct Scan;
  const Scan& scan() const;
  // scan() with the root's text form and the elements' places filled.
  const Scan& scanWithForm() const;

 private:
  explicit XmlDocument(std::shared_ptr<_xmlDoc> document);
  std::shared_ptr<_xmlDoc> document_;
  std::shared_ptr<Scan> scan_;
};

class XmlUtilities {
 public:
  // The text form of the first node after the root whose text form starts
  // with tagPrefix and, when a descriptor is given (not null), contains it.
  static std::optional<QString> findTagLine(const QString& tagPrefix, const XmlDocument& document,
                                            const QString& descriptor = QString());

  // With a descriptor: the matching node's text form. Without: the text form
  // with every tagPrefix and every closing form ("<" → "</") removed, so
  // "<StartTimecode>" yields the element's content.
  static std::optional<QString> findXmlTagInfo(const QString& tagPrefix, const QString& filePath,
                                               const QString& descriptor);
  static std::optional<QString> findXmlTagInfo(const QString& tagPrefix, const QString& filePath);
  // The same over bytes already read.
  static std::optional<QString> findXmlTagInfo(const QString& tagPrefix, const XmlDocument& document,
                                               const QString& descriptor = QString());

  // What lies between the first double quote after descriptor and the next
  // double quote; none when any of them is missing.
  static std::optional<QString> stripValueFromInfo(const std::optional<QString>& info, const QString& descriptor);

  // Every childless node below the root: its parent's name → its text value,
  // later entries replacing earlier ones. Empty when the file cannot be read.
  static QVariantMap leafKeysAndValuesFromXmlFile(const QString& filePath);
  static QVariantMap leafKeysAndValues(const XmlDocument& document);

  static QList<XmlNode> allDescendantsForNode(const XmlNode& node);
  static std::optional<XmlNode> nodeWithName(const QString& name, const QString& filePath);
  static std::optional<XmlNode> nodeWithName(const QString& name, const XmlDocument& document);
  static std::optional<XmlNode> childNodeWithName(const QString& name, const XmlNode& parent);

  // Rewrites the file without the content of the first element whose text
  // form begins with "<name>" (and without the element itself when
  // tagIsHeader). False when the file cannot be parsed or written; a file
  // without such an element is left untouched and answers true.
  static bool removeXMLNode(const QString& name, const QString& filePath, bool tagIsHeader);

  // A new element (held by a document of its own). Attributes are added
  // pairwise only when both lists have the same length and both entries are
  // texts.
  static XmlNode createElementWithName(const QString& name, const QStringList& attributeNames,
                                       const QVariantList& attributeValues, const QString& stringValue);

  // Writes bytes through a temporary file in the same folder renamed into
  // place; false (logged) when any step fails, leaving the old file intact.
  static bool writeFileAtomically(const QString& filePath, const QByteArray& bytes);
};
