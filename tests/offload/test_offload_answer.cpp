// The outcome's words that fenlo-offload and the window both show.

#include <gtest/gtest.h>

#include "offload/OffloadAnswer.h"
#include "support/QtPrinters.h"

namespace {

CardOffload::Result resultOf(bool safe, bool cancelled, int problems, int destinations) {
  CardOffload::Result result;
  result.safeToFormat = safe;
  result.cancelled = cancelled;
  for (int i = 0; i < problems; ++i)
    result.problems.append(
        CardOffload::Problem{QStringLiteral("/d1"), QStringLiteral("A.MXF"), QStringLiteral("differs")});
  for (int i = 0; i < destinations; ++i) result.destinations.append(CardOffload::DestinationResult{});
  return result;
}

}  // namespace

TEST(OffloadAnswer, TheVerdictSaysWhyACardIsNotSafe) {
  struct Case {
    CardOffload::Result result;
    QString card;
    QString verdict;
  } cases[] = {
      {resultOf(true, false, 0, 1), {}, "safe to format: every file is verified in 1 destination"},
      {resultOf(true, false, 0, 2), "/media/CARD",
       "safe to format: every file of /media/CARD is verified in 2 destinations"},
      {resultOf(false, true, 3, 1), {}, "NOT safe to format: the copy was cancelled"},
      {resultOf(false, false, 1, 1), {}, "NOT safe to format: 1 problem"},
      {resultOf(false, false, 2, 1), {}, "NOT safe to format: 2 problems"},
      // A copy short of files without a problem of its own never reads "0 problems".
      {resultOf(false, false, 0, 1), "/media/CARD", "NOT safe to format: not every file is verified"},
  };
  for (const Case& c : cases) EXPECT_EQ(OffloadAnswer::verdict(c.result, c.card), c.verdict);
}

TEST(OffloadAnswer, ProblemsAreNamedByWhereTheyAre) {
  const QString card = QStringLiteral("/media/CARD");
  EXPECT_EQ(OffloadAnswer::problemLine({{}, QStringLiteral("CONTENTS/A.MXF"), QStringLiteral("cannot be read")}, card),
            "/media/CARD/CONTENTS/A.MXF: cannot be read");
  EXPECT_EQ(OffloadAnswer::problemLine({QStringLiteral("/d1/CARD"), {}, QStringLiteral("no space left")}, card),
            "/d1/CARD: no space left");
  EXPECT_EQ(OffloadAnswer::problemLines(resultOf(false, false, 2, 1), card),
            QStringList({"/d1/A.MXF: differs", "/d1/A.MXF: differs"}));
}

TEST(OffloadAnswer, NotesCountOverEveryDestination) {
  CardOffload::Result result = resultOf(true, false, 0, 2);
  EXPECT_TRUE(OffloadAnswer::notes(result).isEmpty());
  result.linksInSource = 1;
  result.hardLinksInSource = 2;
  result.sparseFilesInSource = 1;
  result.destinations[0].filesCopiedAgain = 1;
  result.destinations[0].hardLinksVerified = 2;
  result.destinations[1].hardLinksVerified = 1;  // the fewer kept is said
  EXPECT_EQ(OffloadAnswer::notes(result),
            QStringList({"1 copy had changed since it was verified and was copied again",
                         "1 link made again as links, not followed",
                         "1 of 2 hard links kept as links (one copy of each file, verified once)",
                         "1 sparse file, its holes kept as holes"}));
  result.destinations[1].filesCopiedAgain = 2;
  result.sparseFilesInSource = 3;
  EXPECT_EQ(OffloadAnswer::notes(result).first(),
            "3 copies had changed since they were verified and were copied again");
  EXPECT_EQ(OffloadAnswer::notes(result).last(), "3 sparse files, their holes kept as holes");
}
