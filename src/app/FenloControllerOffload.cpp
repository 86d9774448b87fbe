// Copying a group's card with the verified offload: forwarded to
// OffloadService. The menu items, the destination choice and the progress
// panels (one per group, kept for its last copy) live here, on the window side.
#include <QListView>
#include <QMenu>
#include <QPointer>

#include "app/FenloController.h"
#include "app/FenloMainWindow.h"
#include "library/CardCheckService.h"
#include "library/GroupLibrary.h"
#include "library/OffloadRecord.h"
#include "library/OffloadService.h"
#include "library/PathText.h"
#include "offload/CardOffload.h"
#include "offload/OffloadAnswer.h"
#include "ui/OffloadDestinationsDialog.h"
#include "ui/OffloadProgressPanel.h"
#include "ui_FenloMainWindow.h"

namespace {

const char* const kPanelGroup = "offloadGroup";

// The answer in plain words, the command line's own; a copy is safe only
// when the run says so, and then what it did beyond copying follows.
QString answerFor(const CardOffload::Result& result) {
  QString answer = QStringLiteral("This card is %1.").arg(OffloadAnswer::verdict(result));
  if (result.safeToFormat)
    for (const QString& note : OffloadAnswer::notes(result)) answer += QLatin1Char(' ') + note + QLatin1Char('.');
  return answer;
}

}  // namespace

void FenloController::setUpOffloadActions() {
  FenloMainWindow* window = windowMain_.get();
  Ui::FenloMainWindow& ui = window->ui();
  connect(ui.actionCopyCard, &QAction::triggered, this, &FenloController::copyCardTo);
  connect(ui.actionVerifyCopies, &QAction::triggered, this, &FenloController::verifyCardCopies);
  // The group list's menu acts on the row under the pointer.
  QListView* groups = window->tableLoadedFiles();
  groups->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(groups, &QWidget::customContextMenuRequested, this, [this, groups](const QPoint& position) {
    const QModelIndex index = groups->indexAt(position);
    if (!index.isValid()) return;
    groups->setCurrentIndex(index);
    auto* menu = new QMenu(groups);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Ui::FenloMainWindow& actions = windowMain_->ui();
    menu->addAction(actions.actionCopyCard);
    menu->addAction(actions.actionVerifyCopies);
    menu->addAction(actions.actionCardCheck);
    menu->addAction(actions.actionFilesLeftOut);
    menu->addSeparator();
    menu->addAction(actions.actionReload);
    menu->addAction(actions.actionRemove);
    menu->popup(groups->viewport()->mapToGlobal(position));
  });
}

MovieGroupPtr FenloController::groupForOffload(const QString& verb) {
  const int row = selectedGroupRow();
  const MovieGroupPtr group = row >= 0 ? library_->groupAtIndex(row) : loadedGroup();
  if (!group) {
    alert(QStringLiteral("No Item Selected"), QStringLiteral("Please select an item to %1 and try again").arg(verb));
    return nullptr;
  }
  // A group already being copied shows its progress instead.
  if (offloads_->isCopying(group)) {
    if (OffloadProgressPanel* panel = offloadPanelForGroup(group)) {
      panel->show();
      panel->raise();
    }
    return nullptr;
  }
  return group;
}

void FenloController::copyCardTo() {
  const MovieGroupPtr group = groupForOffload(QStringLiteral("copy"));
  if (!group) return;
  const QString card = group->rootPath();
  const QStringList destinations =
      options_.chooseDestinations
          ? options_.chooseDestinations(card)
          : OffloadDestinationsDialog::chooseDestinations(windowMain_.get(), PathText::lastPathComponent(card));
  if (destinations.isEmpty()) return;
  copyGroupToDestinations(group, destinations);
}

void FenloController::verifyCardCopies() {
  if (const MovieGroupPtr group = groupForOffload(QStringLiteral("verify"))) verifyGroupCopies(group);
}

bool FenloController::copyGroupToDestinations(const MovieGroupPtr& group, const QStringList& destinations) {
  return startOffload(group, destinations);
}

bool FenloController::verifyGroupCopies(const MovieGroupPtr& group) { return startOffload(group, std::nullopt); }

// A copy into the destinations given, or with none a reading back of the
// copies in the group's record; either shows the group's panel.
bool FenloController::startOffload(const MovieGroupPtr& group, const std::optional<QStringList>& destinations) {
  if (!group || !windowMain_) return false;
  OffloadProgressPanel* panel = offloadPanelForGroup(group);
  const bool fresh = panel == nullptr;
  const QString cardName = PathText::lastPathComponent(group->rootPath());
  if (fresh) {
    panel = new OffloadProgressPanel(windowMain_.get(), cardName);
    panel->setProperty(kPanelGroup, QVariant::fromValue(group));
    connect(panel, &OffloadProgressPanel::cancelRequested, this, [this, group] { offloads_->cancel(group); });
  }
  QPointer<OffloadProgressPanel> shown(panel);
  OffloadService::Handlers handlers;
  handlers.context = this;
  handlers.progress = [shown](const CardOffload::Progress& state) {
    if (shown) shown->setProgress(state.filesDone, state.filesTotal, state.bytesDone, state.bytesTotal, state.currentPath);
  };
  const QString source = group->rootPath();
  handlers.finished = [this, shown, source, group](const CardOffload::Result& result) {
    if (isStopping()) return;  // quitting cancelled it; the record says so
    // The copy can be safe while the card is not whole: both are said.
    QString answer = answerFor(result);
    if (const auto card = cardChecks_->reports(group)) {
      const QString notWhole = CardCheckReport::notWholeLine(*card);
      if (!notWhole.isEmpty()) answer += QLatin1Char('\n') + notWhole;
    }
    if (shown) shown->showOutcome(result.safeToFormat, answer, OffloadAnswer::problemLines(result, source));
    reloadGroupList();
  };
  const auto refused = destinations ? offloads_->start(group, *destinations, std::move(handlers))
                                    : offloads_->startVerify(group, std::move(handlers));
  if (refused) {
    if (fresh) delete panel;
    alert(destinations ? QStringLiteral("Cannot Copy Card") : QStringLiteral("Cannot Verify Copies"), *refused);
    return false;
  }
  panel->reset();
  panel->setWindowTitle(destinations ? QStringLiteral("Copying %1").arg(cardName)
                                     : QStringLiteral("Verifying the copies of %1").arg(cardName));
  panel->show();
  panel->raise();
  reloadGroupList();
  return true;
}

bool FenloController::groupIsCopying(const MovieGroupPtr& group) const { return offloads_->isCopying(group); }

OffloadProgressPanel* FenloController::offloadPanelForGroup(const MovieGroupPtr& group) const {
  if (!windowMain_ || !group) return nullptr;
  for (OffloadProgressPanel* panel : windowMain_->findChildren<OffloadProgressPanel*>(Qt::FindDirectChildrenOnly))
    if (panel->property(kPanelGroup).value<MovieGroupPtr>() == group) return panel;
  return nullptr;
}

QString FenloController::offloadStateText(const MovieGroupPtr& group) const {
  if (offloads_->isCopying(group)) return QStringLiteral("copying");
  const auto record = OffloadRecord::fromMap(group->offloadState());
  return record ? record->stateText() : QString();
}
