// The icon view's click rule, with time given in milliseconds.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/ThumbnailView.h"

namespace {

struct Click {
  int clickCount;
  qint64 atMs;
  std::optional<int> reported;  // none: not reported
  bool selectedAfter;
};

struct Case {
  const char* name;
  std::vector<Click> clicks;
};

}  // namespace

TEST(ThumbnailClickRule, FollowsTheRuleClickByClick) {
  const Case cases[] = {
      {"one click selects and is reported", {{1, 0, 1, true}}},
      {"two single clicks 0.5 s apart are a double click", {{1, 0, 1, true}, {1, 500, 2, false}}},
      {"two single clicks 0.6 s apart select then deselect", {{1, 0, 1, true}, {1, 600, std::nullopt, false}}},
      {"just over the limit only deselects", {{1, 0, 1, true}, {1, 501, std::nullopt, false}}},
      {"the platform's double click", {{1, 0, 1, true}, {2, 120, 2, false}}},
      {"a double click alone", {{2, 0, 2, true}}},
      {"a triple click counts as a double click", {{3, 0, 2, true}}},
      {"a third click soon after a double click is one more double click", {{1, 0, 1, true}, {2, 100, 2, false}, {1, 400, 2, true}}},
      {"after a pause a click selects again", {{1, 0, 1, true}, {1, 700, std::nullopt, false}, {1, 1400, 1, true}}},
  };
  for (const Case& c : cases) {
    ThumbnailView view;
    EXPECT_FALSE(view.isSelected()) << c.name;
    EXPECT_FALSE(view.lastClickTime().has_value()) << c.name;
    int step = 0;
    for (const Click& click : c.clicks) {
      EXPECT_EQ(view.mouseDown(click.clickCount, click.atMs), click.reported) << c.name << ", click " << step;
      EXPECT_EQ(view.isSelected(), click.selectedAfter) << c.name << ", click " << step;
      EXPECT_EQ(view.lastClickTime(), click.atMs) << c.name << ", click " << step;
      ++step;
    }
  }
}
