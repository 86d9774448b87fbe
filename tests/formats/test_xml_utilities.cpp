// XmlUtilities: the tolerant reader, its walk rules, the entity-safe parse
// and the atomic rewrite.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include "formats/XmlUtilities.h"
#include "support/TestSupport.h"
#include "support/QtPrinters.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

const QByteArray kClipXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Root xmlns="urn:example:clip">
  <A>1</A>
  <StartTimecode>01:00:00;00</StartTimecode>
  <FrameRate DropFrameFlag="true">29.97i</FrameRate>
  <Table tcFps='30'>
    <LtcChange frameCount="0" value="11" status="end"/>
    <LtcChange frameCount="0" value="22" status="increment"/>
  </Table>
  <UserClipName>Café &amp; crème</UserClipName>
</Root>
)";

std::optional<XmlDocument> parse(const QByteArray& bytes) { return XmlDocument::fromBytes(bytes); }

}  // namespace

TEST(XmlUtilitiesTest, FindXmlTagInfoFollowsTagPrefixAndDescriptor) {
  const std::optional<XmlDocument> document = parse(kClipXml);
  ASSERT_TRUE(document);
  struct Case {
    const char* tag;
    const char* descriptor;  // nullptr: none
    std::optional<QString> expected;
  };
  const Case cases[] = {
      // Without descriptor the prefix and its closing form are cut away.
      {"<StartTimecode>", nullptr, QStringLiteral("01:00:00;00")},
      // A prefix without ">" keeps the attributes and the ">" of both tags.
      {"<FrameRate", nullptr, QStringLiteral(" DropFrameFlag=\"true\">29.97i>")},
      // With a descriptor: the whole text form of the first node holding it.
      {"<LtcChange frameCount=", "status=\"increment\"",
       QStringLiteral("<LtcChange frameCount=\"0\" value=\"22\" status=\"increment\"/>")},
      {"<LtcChange frameCount=", nullptr, QStringLiteral("\"0\" value=\"11\" status=\"end\"/>")},
      // Single quotes in the file come back as double quotes.
      {"<Table", "tcFps", std::nullopt},  // checked below through stripValueFromInfo
      // The root element is never examined.
      {"<Root", nullptr, std::nullopt},
      {"<Missing>", nullptr, std::nullopt},
      {"<StartTimecode>", "nowhere", std::nullopt},
      // Non-ASCII text stays as it is; entities of the markup stay escaped.
      {"<UserClipName>", nullptr, QStringLiteral("Café &amp; crème")},
  };
  for (const Case& c : cases) {
    if (QByteArray(c.tag) == "<Table") continue;
    const QString descriptor = c.descriptor ? QString::fromUtf8(c.descriptor) : QString();
    EXPECT_EQ(XmlUtilities::findXmlTagInfo(QString::fromUtf8(c.tag), *document, descriptor), c.expected) << c.tag;
  }
  const std::optional<QString> table =
      XmlUtilities::findXmlTagInfo(QStringLiteral("<Table"), *document, QStringLiteral("tcFps"));
  EXPECT_EQ(XmlUtilities::stripValueFromInfo(table, QStringLiteral("tcFps")), QStringLiteral("30"));
}

TEST(XmlUtilitiesTest, StripValueFromInfoNeedsDescriptorAndBothQuotes) {
  struct Case {
    std::optional<QString> info;
    const char* descriptor;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {std::nullopt, "v", std::nullopt},
      {QStringLiteral("a=\"1\""), "b", std::nullopt},
      {QStringLiteral("a=1"), "a", std::nullopt},
      {QStringLiteral("a=\"1"), "a", std::nullopt},
      {QStringLiteral("x a=\"1\" b=\"2\""), "b=", QStringLiteral("2")},
      {QStringLiteral("value=\"\""), "value", QString()},
      // The first quote after the descriptor, wherever it stands.
      {QStringLiteral("umidRef x=\"abc\""), "umidRef", QStringLiteral("abc")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XmlUtilities::stripValueFromInfo(c.info, QString::fromUtf8(c.descriptor)), c.expected)
        << c.descriptor;
  }
}

TEST(XmlUtilitiesTest, LeafKeysTakeTheParentNameAndLaterEntriesWin) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("leaves.xml"));
  ASSERT_TRUE(writeFile(path, R"(<Root>
  <A>1</A>
  <B>
    <C>2</C>
    <C>3</C>
  </B>
  <Empty/>
  <D><![CDATA[x < y]]></D>
</Root>)"));
  const QVariantMap leaves = XmlUtilities::leafKeysAndValuesFromXmlFile(path);
  QVariantMap expected{{QStringLiteral("A"), QStringLiteral("1")},
                       {QStringLiteral("C"), QStringLiteral("3")},
                       // An empty element is a leaf: its parent's name with "".
                       {QStringLiteral("Root"), QString()},
                       {QStringLiteral("D"), QStringLiteral("x < y")}};
  EXPECT_EQ(leaves, expected);
  EXPECT_TRUE(XmlUtilities::leafKeysAndValuesFromXmlFile(dir.file(QStringLiteral("missing.xml"))).isEmpty());
}

TEST(XmlUtilitiesTest, NodeLookupsWalkInDocumentOrder) {
  const std::optional<XmlDocument> document = parse("<R><P><Name>first</Name><Q><Name>deep</Name></Q></P>"
                                                    "<Name>second</Name></R>");
  ASSERT_TRUE(document);
  const std::optional<XmlNode> p = XmlUtilities::nodeWithName(QStringLiteral("P"), *document);
  ASSERT_TRUE(p);
  EXPECT_EQ(XmlUtilities::nodeWithName(QStringLiteral("Name"), *document)->stringValue(), QStringLiteral("first"));
  EXPECT_FALSE(XmlUtilities::nodeWithName(QStringLiteral("R"), *document));  // the root is not examined
  const std::optional<XmlNode> q = XmlUtilities::nodeWithName(QStringLiteral("Q"), *document);
  ASSERT_TRUE(q);
  EXPECT_EQ(XmlUtilities::childNodeWithName(QStringLiteral("Name"), *q)->stringValue(), QStringLiteral("deep"));
  EXPECT_FALSE(XmlUtilities::childNodeWithName(QStringLiteral("Missing"), *q));
  QStringList order;
  for (const XmlNode& node : XmlUtilities::allDescendantsForNode(*p)) {
    order << (node.isElement() ? node.name() : QStringLiteral("#") + node.stringValue());
  }
  EXPECT_EQ(order, QStringList({"Name", "#first", "Q", "Name", "#deep"}));
}

TEST(XmlUtilitiesTest, CreateElementAddsAttributesOnlyInTextPairs) {
  const XmlNode element =
      XmlUtilities::createElementWithName(QStringLiteral("item"), {QStringLiteral("a"), QStringLiteral("b")},
                                          {QStringLiteral("1"), 2}, QStringLiteral("t"));
  EXPECT_EQ(element.textForm(), QStringLiteral("<item a=\"1\">t</item>"));
  const XmlNode mismatched = XmlUtilities::createElementWithName(QStringLiteral("item"), {QStringLiteral("a")},
                                                                 {}, QString());
  EXPECT_EQ(mismatched.textForm(), QStringLiteral("<item/>"));
}

// ------------------------------------------------------------- safety

TEST(XmlUtilitiesTest, BillionLaughsIsReadWithoutExpansion) {
  QByteArray entities = "<!ENTITY lol0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    QByteArray body;
    for (int j = 0; j < 10; ++j) body += "&lol" + QByteArray::number(i - 1) + ";";
    entities += "<!ENTITY lol" + QByteArray::number(i) + " \"" + body + "\">";
  }
  const QByteArray bytes = "<?xml version=\"1.0\"?><!DOCTYPE Root [" + entities +
                           "]><Root><StartTimecode>01:00:00:00</StartTimecode><A>&lol9;</A><B x=\"&lol9;\">y</B>"
                           "</Root>";
  TempDir dir;
  const QString path = dir.file(QStringLiteral("laughs.xml"));
  ASSERT_TRUE(writeFile(path, bytes));

  // libxml2 stops at the amplification (an entity loop error) and keeps what
  // came before it; nothing is ever expanded into memory.
  EXPECT_EQ(XmlUtilities::findXmlTagInfo(QStringLiteral("<StartTimecode>"), path), QStringLiteral("01:00:00:00"));
  const std::optional<XmlDocument> document = XmlDocument::fromFile(path);
  ASSERT_TRUE(document);
  for (const XmlNode& node : document->nodesAfterRoot()) {
    EXPECT_LT(node.textForm().size(), 200);
    EXPECT_LT(node.stringValue().size(), 200);
    EXPECT_LT(node.attribute(QStringLiteral("x")).value_or(QString()).size(), 200);
  }
  for (const QVariant& value : XmlUtilities::leafKeysAndValuesFromXmlFile(path)) {
    EXPECT_LT(value.toString().size(), 200);
  }
  // A rewrite never writes an expansion either.
  ASSERT_TRUE(XmlUtilities::removeXMLNode(QStringLiteral("StartTimecode"), path, true));
  EXPECT_LT(QFileInfo(path).size(), 4 * bytes.size());
  EXPECT_EQ(XmlUtilities::findXmlTagInfo(QStringLiteral("<StartTimecode>"), path), std::nullopt);
}

TEST(XmlUtilitiesTest, ExternalEntitiesAndDtdsAreNeverLoaded) {
  TempDir dir;
  const QString secret = dir.file(QStringLiteral("secret.txt"));
  ASSERT_TRUE(writeFile(secret, "TOPSECRET"));
  ASSERT_TRUE(writeFile(dir.file(QStringLiteral("secret.dtd")),
                        "<!ENTITY s \"TOPSECRET\"><!ENTITY % q \"<!ENTITY t 'TOPSECRET'>\"> %q;"));
  const QByteArray secretUrl = QUrl::fromLocalFile(secret).toEncoded();
  const QByteArray dtdUrl = QUrl::fromLocalFile(dir.file(QStringLiteral("secret.dtd"))).toEncoded();
  const QByteArray documents[] = {
      // General external entity.
      "<!DOCTYPE Root [<!ENTITY xxe SYSTEM \"" + secretUrl + "\">]><Root><A>&xxe;</A><B x=\"&xxe;\"/></Root>",
      // External DTD subset defining the entity.
      "<!DOCTYPE Root SYSTEM \"" + dtdUrl + "\"><Root><A>&s;</A></Root>",
      // External parameter entity pulled into the internal subset.
      "<!DOCTYPE Root [<!ENTITY % p SYSTEM \"" + dtdUrl + "\"> %p;]><Root><A>&s;&t;</A></Root>",
      // A network DTD: never fetched (NONET), the document still reads.
      "<!DOCTYPE Root SYSTEM \"http://127.0.0.1:9/none.dtd\"><Root><A>plain</A></Root>",
  };
  int index = 0;
  for (const QByteArray& bytes : documents) {
    const QString path = dir.file(QStringLiteral("xxe%1.xml").arg(index++));
    ASSERT_TRUE(writeFile(path, bytes));
    const std::optional<XmlDocument> document = XmlDocument::fromFile(path);
    ASSERT_TRUE(document) << index;
    for (const XmlNode& node : document->nodesAfterRoot()) {
      EXPECT_FALSE(node.textForm().contains(QLatin1String("TOPSECRET"))) << index;
      EXPECT_FALSE(node.stringValue().contains(QLatin1String("TOPSECRET"))) << index;
      EXPECT_FALSE(node.attribute(QStringLiteral("x")).value_or(QString()).contains(QLatin1String("TOPSECRET")));
    }
    for (const QVariant& value : XmlUtilities::leafKeysAndValuesFromXmlFile(path)) {
      EXPECT_FALSE(value.toString().contains(QLatin1String("TOPSECRET"))) << index;
    }
    // Nor does a rewrite pull the secret into the file.
    ASSERT_TRUE(XmlUtilities::removeXMLNode(QStringLiteral("Missing"), path, true));
    ASSERT_TRUE(XmlUtilities::removeXMLNode(QStringLiteral("B"), path, true));
    EXPECT_FALSE(readFile(path).contains("TOPSECRET")) << index;
  }
}

TEST(XmlUtilitiesTest, DamagedInputGivesNeutralAnswers) {
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<QString> startTimecode;
  };
  const Case cases[] = {
      {"empty", QByteArray(), std::nullopt},
      {"whitespace only", "  \n\t", std::nullopt},
      {"binary, not UTF-8", QByteArray("\x89PNG\r\n\x1a\n\x00\x00\xff\xfe garbage", 20), std::nullopt},
      {"text, no markup", "01:00:00:00", std::nullopt},
      // Cut inside the value: the repaired element holds a fragment, which
      // the recognisers then refuse as a timecode.
      {"truncated inside the value", "<Root><StartTimecode>01:00:", QStringLiteral("01:00:")},
      // Cut after a complete element: what was written stays readable.
      {"truncated after the element", "<Root><StartTimecode>01:00:00:00</StartTimecode><Oth",
       QStringLiteral("01:00:00:00")},
      {"unclosed tags", "<Root><A><StartTimecode>02:00:00:00</A></Root>", std::nullopt},
      // Latin-1 bytes in a UTF-8 document: the ASCII value still reads and
      // nothing breaks the text.
      {"Latin-1 bytes", "<Root><U>Caf\xe9</U><StartTimecode>03:00:00:00</StartTimecode></Root>",
       QStringLiteral("03:00:00:00")},
      {"root only", "<Root/>", std::nullopt},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const QString path = dir.file(QStringLiteral("damaged.xml"));
    ASSERT_TRUE(writeFile(path, c.bytes));
    const std::optional<QString> value = XmlUtilities::findXmlTagInfo(QStringLiteral("<StartTimecode>"), path);
    if (QByteArray(c.name) == "unclosed tags") {
      // The repair may keep or drop the element; either way no crash and no noise.
      EXPECT_TRUE(!value || value->startsWith(QLatin1String("02:00:00:00"))) << c.name;
    } else {
      EXPECT_EQ(value, c.startTimecode) << c.name;
    }
    const QVariantMap leaves = XmlUtilities::leafKeysAndValuesFromXmlFile(path);
    for (auto it = leaves.begin(); it != leaves.end(); ++it) {
      EXPECT_FALSE(it.key().isEmpty()) << c.name;
    }
  }
  // UTF-16 with a byte order mark is still XML.
  QByteArray utf16("\xff\xfe", 2);
  const QString text = QStringLiteral("<Root><StartTimecode>04:00:00:00</StartTimecode></Root>");
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  const QString path = dir.file(QStringLiteral("utf16.xml"));
  ASSERT_TRUE(writeFile(path, utf16));
  EXPECT_EQ(XmlUtilities::findXmlTagInfo(QStringLiteral("<StartTimecode>"), path), QStringLiteral("04:00:00:00"));
}

// A damaged declaration leaves a byte that is not UTF-8 in the tree as it
// stands; its text form is made without a word on stderr.
TEST(XmlUtilitiesTest, TextFormOfBytesNotUtf8PrintsNothing) {
  const std::optional<XmlDocument> document = parse("<?xm&l version=\"1.0\"?>\n<Root><A b=\"0\x8f" "0\"/></Root>");
  ASSERT_TRUE(document);
  testing::internal::CaptureStderr();
  const QString text = document->root().textForm();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());
  EXPECT_TRUE(text.startsWith(QLatin1String("<Root><A b=\"0"))) << text.toStdString();
}

// ------------------------------------------------------------- writes

TEST(XmlUtilitiesTest, RemoveXmlNodeEmptiesOrRemovesTheFirstElement) {
  const QByteArray cueUp = R"(<?xml version="1.0" encoding="UTF-8"?>
<CueUpInfo xmlns="urn:example:cue" version="1.00">
	<history>
		<item clipName="A"/>
		<item clipName="B"/>
	</history>
	<other>kept</other>
</CueUpInfo>
)";
  TempDir dir;
  const QString path = dir.file(QStringLiteral("CUEUP.XML"));

  ASSERT_TRUE(writeFile(path, cueUp));
  ASSERT_TRUE(XmlUtilities::removeXMLNode(QStringLiteral("history"), path, false));
  QByteArray after = readFile(path);
  EXPECT_FALSE(after.contains("clipName"));
  EXPECT_TRUE(after.contains("<history/>") || after.contains("<history></history>")) << after.constData();
  EXPECT_TRUE(after.contains("<other>kept</other>"));
  EXPECT_TRUE(after.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

  ASSERT_TRUE(writeFile(path, cueUp));
  ASSERT_TRUE(XmlUtilities::removeXMLNode(QStringLiteral("history"), path, true));
  after = readFile(path);
  EXPECT_FALSE(after.contains("history"));
  EXPECT_TRUE(after.contains("<other>kept</other>"));

  // No such element: the file is left exactly as it was.
  ASSERT_TRUE(writeFile(path, cueUp));
  EXPECT_TRUE(XmlUtilities::removeXMLNode(QStringLiteral("Contents"), path, true));
  EXPECT_EQ(readFile(path), cueUp);

  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("CUEUP.XML")});
}

TEST(XmlUtilitiesTest, FailedEditLeavesTheOriginalIntact) {
  TempDir dir;
  const QByteArray original = "<Root><history><item/></history></Root>";

  // A file that cannot be parsed is not touched.
  const QString garbage = dir.file(QStringLiteral("garbage.XML"));
  const QByteArray binary("\x00\x01\x02\xff", 4);
  ASSERT_TRUE(writeFile(garbage, binary));
  EXPECT_FALSE(XmlUtilities::removeXMLNode(QStringLiteral("history"), garbage, false));
  EXPECT_EQ(readFile(garbage), binary);

  // A missing file answers false and stays missing.
  const QString missing = dir.file(QStringLiteral("missing.XML"));
  EXPECT_FALSE(XmlUtilities::removeXMLNode(QStringLiteral("history"), missing, false));
  EXPECT_FALSE(QFileInfo::exists(missing));

  // The rewrite cannot make its temporary file (the name plus the temporary
  // suffix is longer than a file name may be): the edit fails as a whole and
  // the old file stays byte for byte, even for root.
  const QString longName = dir.file(QString(246, QLatin1Char('M')) + QStringLiteral(".XML"));
  ASSERT_TRUE(writeFile(longName, original)) << "file system refuses 250-byte names";
  EXPECT_FALSE(XmlUtilities::removeXMLNode(QStringLiteral("history"), longName, false));
  EXPECT_EQ(readFile(longName), original);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
