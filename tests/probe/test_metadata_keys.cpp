/*
 * Tests metadata keys, which hold an identifier, a description and a value text, and the wrapper
 * that keeps a list of them. A new wrapper carries a fixed set of 23 keys whose values are a "not
 * found" text; later calls replace that text when a usable value arrives. The lists hold shared
 * pointers, so merging two wrappers can leave one key object in both. The last test takes a single
 * key through its archive form and back.
 */
#include <QSizeF>

#include <gtest/gtest.h>

#include "probe/BRNMetadataKey.h"
#include "probe/BRNMetadataWrapper.h"

namespace {

// The order of the list is kept, so the comparison with the vocabulary below checks the order as
// well as the names.
QStringList identifiersOf(const BRNMetadataWrapper& wrapper) {
  QStringList identifiers;
  for (const auto& key : wrapper.metadataKeys()) identifiers.append(key->keyIdentifier());
  return identifiers;
}

}  // namespace

TEST(BRNMetadataWrapper, NewWrapperListsTheVocabularyNotFound) {
  const BRNMetadataWrapper wrapper;
  const BRNMetadataKeyList keys = wrapper.metadataKeys();
  ASSERT_EQ(keys.size(), 23);
  EXPECT_EQ(identifiersOf(wrapper), BRNMetadataWrapper::metadataKeyIdentifiers());
  EXPECT_EQ(keys.first()->keyIdentifier(), BRNMediaMetadataVideoCodecTitleKey);
  EXPECT_EQ(keys.last()->keyIdentifier(), BRNMediaMetadataDurationKey);
  for (const auto& key : keys) {
    EXPECT_EQ(key->keyValue(), QStringLiteral("BRNMediaMetadataNotFound"));
    EXPECT_EQ(key->keyIdentifier(), key->keyIdentifier());
    EXPECT_EQ(key->keyDescription(), BRNMetadataWrapper::descriptionForKey(key->keyIdentifier()).value_or(QString()));
  }
  // The dictionary argument fills nothing.
  const BRNMetadataWrapper fromDictionary(QVariantMap{{BRNMediaMetadataVideoCodecTitleKey, QStringLiteral("h264")}});
  EXPECT_EQ(fromDictionary.valueForIdentifier(BRNMediaMetadataVideoCodecTitleKey), BRNMediaMetadataNotFound);
}

TEST(BRNMetadataWrapper, DescriptionsOfTheVocabulary) {
  struct Case {
    // The table holds references, so the identifiers have to be objects that outlive it, as the
    // named constants do.
    const QString& identifier;
    const char* description;
  };
  const Case cases[] = {
      {BRNMediaMetadataEndTimecodeKey, "Out Timecode"},  {BRNMediaMetadataVideoBitRateKey, "Video Bitrate"},
      {BRNMediaMetadataGopSizeKey, "Gop Size"},          {BRNMediaMetadataUMIDKey, "UMID Number"},
      {BRNMediaMetadataVideoFrameRate, "Frame Rate"},    {BRNMediaMetadataCodecDimensionsDescriptionKey, "Dimensions"},
      {BRNMediaMetadataVideoFileTitleKey, "File"},       {BRNMediaMetadataModificationDateKey, "Date Modified"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BRNMetadataWrapper::descriptionForKey(c.identifier), QString::fromLatin1(c.description));
  EXPECT_FALSE(BRNMetadataWrapper::descriptionForKey(QStringLiteral("NoSuchKey")).has_value());
  EXPECT_EQ(BRNMetadataWrapper::keyDescriptionDictionary().size(), 23);
  EXPECT_EQ(BRNMediaMetadataVideoFrameRate, QStringLiteral("BRNMediaMetadataVideoFrameRate"));
  EXPECT_EQ(BRNMetadataWrapper::dateKeyCalendarFormat(), QStringLiteral("%m-%d-%Y-%Hh-%Mm-%Ss"));
}

// Numbers and strings are stored as text, and a float keeps its short form, 29.97003, without the
// extra digits of a double. A size, an invalid variant and a string list leave the key as it was.
TEST(BRNMetadataWrapper, ValuesBecomeTextOnlyWhenTheyHaveATextForm) {
  struct Case {
    QVariant value;
    const char* expected;  // null: unchanged
  };
  const Case cases[] = {
      {QVariant(48000), "48000"},
      {QVariant(QStringLiteral("h264")), "h264"},
      {QVariant(qint64(12345678901)), "12345678901"},
      {QVariant::fromValue(29.97003f), "29.97003"},
      {QVariant(2.5), "2.5"},
      {QVariant(QSizeF(1920, 1080)), nullptr},
      {QVariant(), nullptr},
      {QVariant(QStringList{QStringLiteral("a")}), nullptr},
  };
  for (const Case& c : cases) {
    // A new wrapper for each case keeps the "not found" expectation from depending on the value of
    // an earlier case.
    BRNMetadataWrapper wrapper;
    wrapper.updateMetadataKeyValuesFromDictionary({{BRNMediaMetadataAudioSampleRateKey, c.value}});
    const QString expected = c.expected ? QString::fromLatin1(c.expected) : BRNMediaMetadataNotFound;
    EXPECT_EQ(wrapper.valueForIdentifier(BRNMediaMetadataAudioSampleRateKey), expected) << c.value.typeName();
  }
}

TEST(BRNMetadataWrapper, ReplacingAValueSetsEveryKeyWithThatIdentifier) {
  BRNMetadataWrapper wrapper;
  BRNMetadataKeyList keys = wrapper.metadataKeys();
  // The vocabulary already has this identifier, so the list now holds it twice: 23 + 1 = 24 keys.
  // A replacement that stopped at the first match would leave the second key at "not found".
  keys.append(std::make_shared<BRNMetadataKey>(BRNMediaMetadataUMIDKey, QStringLiteral("UMID Number"),
                                               BRNMediaMetadataNotFound));
  wrapper.setMetadataKeys(keys);
  const BRNMetadataKeyList before = wrapper.metadataKeys();
  wrapper.replaceValueForKeyEntryWithIdentifier(BRNMediaMetadataUMIDKey, QStringLiteral("060A2B34"));
  int matches = 0;
  for (const auto& key : wrapper.metadataKeys())
    if (key->keyIdentifier() == BRNMediaMetadataUMIDKey) {
      EXPECT_EQ(key->keyValue(), QStringLiteral("060A2B34"));
      ++matches;
    }
  EXPECT_EQ(matches, 2);
  EXPECT_EQ(before.size(), 24);
  EXPECT_TRUE(wrapper.keyExistsWithIdentifier(BRNMediaMetadataUMIDKey));
  EXPECT_FALSE(wrapper.keyExistsWithIdentifier(QStringLiteral("Elsewhere")));
}

TEST(BRNMetadataWrapper, MergingAddsMissingKeysSharedAndCopiesFoundValues) {
  BRNMetadataWrapper target;
  BRNMetadataWrapper source;
  source.replaceValueForKeyEntryWithIdentifier(BRNMediaMetadataVideoCodecTitleKey, QStringLiteral("h264"));
  BRNMetadataKeyList extra = source.metadataKeys();
  extra.append(std::make_shared<BRNMetadataKey>(QStringLiteral("CameraSerial"), QStringLiteral("Serial"),
                                                QStringLiteral("A123")));
  source.setMetadataKeys(extra);
  target.replaceValueForKeyEntryWithIdentifier(BRNMediaMetadataAudioCodecTitleKey, QStringLiteral("pcm_s24le"));

  // The merge does two things: keys unknown to the target are appended, and found values are
  // copied to keys that are already there. The source has 24 keys, one of them new, so the target
  // grows from 23 to 24.
  target.replaceExistingKeysWithThoseInWrapper(source);
  EXPECT_EQ(target.metadataKeys().size(), 24);
  EXPECT_EQ(target.metadataKeys().last()->keyIdentifier(), QStringLiteral("CameraSerial"));
  // Comparing shared pointers compares addresses, so this holds only if the key was added without
  // a copy. A change to the object is then seen through both wrappers.
  EXPECT_EQ(target.metadataKeys().last(), source.metadataKeys().last());  // the same object
  EXPECT_EQ(target.valueForIdentifier(BRNMediaMetadataVideoCodecTitleKey), QStringLiteral("h264"));
  // A not-found value in the source changes nothing.
  EXPECT_EQ(target.valueForIdentifier(BRNMediaMetadataAudioCodecTitleKey), QStringLiteral("pcm_s24le"));

  // Adding again adds nothing: the keys are present now.
  target.addMissingKeysFoundInWrapper(source);
  EXPECT_EQ(target.metadataKeys().size(), 24);
}

TEST(BRNMetadataKey, DefaultsAndArchiveRoundTrip) {
  const BRNMetadataKey empty;
  EXPECT_EQ(empty.keyIdentifier(), QString(""));
  EXPECT_EQ(empty.keyDescription(), QString(""));
  EXPECT_EQ(empty.keyValue(), BRNMediaMetadataNotFound);

  const BRNMetadataKey key(BRNMediaMetadataStartTimecodeKey, QStringLiteral("Start Timecode"),
                           QStringLiteral("01:00:00;00"));
  QVariantMap coder;
  // The three names in the map are the archive format: a stored key can be read back only as long
  // as the encoding and the constructor from a map use the same names.
  key.encodeWithCoder(coder);
  EXPECT_EQ(coder.value(QStringLiteral("metaKeyId")).toString(), BRNMediaMetadataStartTimecodeKey);
  EXPECT_EQ(coder.value(QStringLiteral("metaKeyDescription")).toString(), QStringLiteral("Start Timecode"));
  EXPECT_EQ(coder.value(QStringLiteral("metaKeyValue")).toString(), QStringLiteral("01:00:00;00"));
  const BRNMetadataKey decoded(coder);
  EXPECT_EQ(decoded.keyIdentifier(), key.keyIdentifier());
  EXPECT_EQ(decoded.keyDescription(), key.keyDescription());
  EXPECT_EQ(decoded.keyValue(), key.keyValue());
}
