/*
 * Checks that sorting by a computed key is stable, honours a custom comparison and gives up when a
 * key is missing. The inputs carry suffixes or letter case that the key or comparison ignores, so
 * swapped equals become visible.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <optional>

#include "util/StableOrder.h"

namespace {

// The key is the number before the first "-"; the rest tells equal keys apart.
int numberOf(const QString& path) { return path.section(QLatin1Char('-'), 0, 0).toInt(); }

TEST(StableOrder, EqualKeysKeepTheirOrder) {
  struct Case {
    QStringList in;
    QStringList out;
  };
  // "2-a" and "2-b" share key 2, so they must leave in the order they came.
  const Case cases[] = {
      {{}, {}},
      {{"3-a"}, {"3-a"}},
      {{"2-a", "1-a", "2-b", "1-b", "0-a"}, {"0-a", "1-a", "1-b", "2-a", "2-b"}},
      {{"5-z", "5-y", "5-x"}, {"5-z", "5-y", "5-x"}},
      {{"9-a", "8-a", "7-a", "7-b", "8-b"}, {"7-a", "7-b", "8-a", "8-b", "9-a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(StableOrder::byKey(c.in, numberOf), c.out) << c.in.join(' ').toStdString();
}

TEST(StableOrder, ComparesWithTheGivenOrder) {
  const auto caseless = [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
  const QStringList in = {"b", "A", "a", "B", "c"};
  // "A" and "a" tie, as do "b" and "B", so each pair keeps its input order.
  EXPECT_EQ(StableOrder::byKey(in, [](const QString& p) { return p; }, caseless), QStringList({"A", "a", "b", "B", "c"}));
}

TEST(StableOrder, AMissingKeyEndsTheOrderingAtOnce) {
  int asked = 0;
  const auto keyOf = [&asked](const QString& path) -> std::optional<int> {
    ++asked;
    if (path == "none") return std::nullopt;
    return path.toInt();
  };
  EXPECT_EQ(StableOrder::byOptionalKey(QStringList{"2", "1"}, keyOf), QStringList({"1", "2"}));
  asked = 0;
  EXPECT_FALSE(StableOrder::byOptionalKey(QStringList{"2", "none", "1"}, keyOf).has_value());
  // Keys were asked for "2" and "none" only; "1" was never reached.
  EXPECT_EQ(asked, 2);
}

}  // namespace
