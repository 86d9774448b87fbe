// The card check of each group, shown in the window: the state in the
// group's cell, the "Card Check" panel (one per group) and the mark on the
// posters of the clips a finding concerns. The checks are CardCheckService's.
#include <QAction>

#include "app/FenloController.h"
#include "app/FenloMainWindow.h"
#include "library/CardCheckService.h"
#include "library/GroupLibrary.h"
#include "library/PathText.h"
#include "ui/CardCheckPanel.h"
#include "ui_FenloMainWindow.h"

namespace {

const char* const kPanelGroup = "cardCheckGroup";

}  // namespace

void FenloController::setUpCardCheckActions() {
  connect(windowMain_->ui().actionCardCheck, &QAction::triggered, this, &FenloController::showCardCheck);
}

void FenloController::showCardCheck() {
  const int row = selectedGroupRow();
  const MovieGroupPtr group = row >= 0 ? library_->groupAtIndex(row) : loadedGroup();
  if (!group) {
    alert(QStringLiteral("No Item Selected"), QStringLiteral("Please select an item to check and try again"));
    return;
  }
  CardCheckPanel* panel = cardCheckPanelForGroup(group);
  if (panel == nullptr) {
    panel = new CardCheckPanel(windowMain_.get(), PathText::lastPathComponent(group->rootPath()));
    panel->setProperty(kPanelGroup, QVariant::fromValue(group));
  }
  cardChecks_->checkGroup(group);
  panel->setReports(cardChecks_->reports(group));
  panel->show();
  panel->raise();
}

CardCheckPanel* FenloController::cardCheckPanelForGroup(const MovieGroupPtr& group) const {
  if (!windowMain_ || !group) return nullptr;
  for (CardCheckPanel* panel : windowMain_->findChildren<CardCheckPanel*>(Qt::FindDirectChildrenOnly))
    if (panel->property(kPanelGroup).value<MovieGroupPtr>() == group) return panel;
  return nullptr;
}

void FenloController::cardCheckFinished(const MovieGroupPtr& group) {
  if (isStopping()) return;
  reloadGroupList();
  if (CardCheckPanel* panel = cardCheckPanelForGroup(group)) panel->setReports(cardChecks_->reports(group));
  if (group == loadedGroup()) {
    MovieThumbnailList items;
    {
      std::lock_guard<std::recursive_mutex> locker(lockThumbnails_);
      items = thumbnailItems_;
    }
    const ClipSelection kept = clipSelection();
    setThumbnailItems(items);
    restoreClipSelection(kept);
  }
}

QString FenloController::cardProblemText(const MovieGroupPtr& group, const QString& clipPath) const {
  if (!group) return QString();
  QStringList lines;
  for (const CardFinding& finding : cardChecks_->findingsForClip(group, clipPath)) {
    lines << QStringLiteral("%1: %2; %3").arg(CardFinding::kindDescription(finding.kind), finding.cardSays, finding.found);
  }
  return lines.join(QLatin1Char('\n'));
}
