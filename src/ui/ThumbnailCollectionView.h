#pragma once

#include <QListView>
#include <QPersistentModelIndex>

#include <functional>
#include <utility>
#include <vector>

#include "ui/ThumbnailView.h"

class PosterCache;
class ThumbnailDelegate;

// The icon view of the clips: one poster and name per clip, in the order of
// the clip list. Clicks follow the click rule of ThumbnailView, kept per
// clip by model index; the clips the rule selects are drawn on grey. Arrow
// keys, Home and End move the selection; Return or Enter asks to load it.
class ThumbnailCollectionView : public QListView {
  Q_OBJECT

 public:
  // Milliseconds of a monotonic clock.
  using Clock = std::function<qint64()>;
  // Posters decoded beyond the rows on show, in grid rows above and below.
  static constexpr int kPrefetchMarginRows = 4;

  explicit ThumbnailCollectionView(QWidget* parent = nullptr);
  ~ThumbnailCollectionView() override;

  void setModel(QAbstractItemModel* model) override;
  void setThumbnailDelegate(ThumbnailDelegate* delegate) { thumbnailDelegate_ = delegate; }
  void setClock(Clock clock);
  // Where posters come from (for decoding the rows around those on show).
  void setPosterCache(PosterCache* cache) { posters_ = cache; }

  bool isItemSelected(const QModelIndex& index) const;
  // Selects `index` alone; an invalid index deselects every clip.
  void selectOnly(const QModelIndex& index);
  // The first selected clip, invalid when none.
  QModelIndex selectedItem() const;
  QModelIndexList selectedItems() const;
  // The click state of a clip, null before its first click or selection.
  const ThumbnailView* thumbnailView(const QModelIndex& index) const;
  // The rows whose posters are wanted now: those on show, then the margin.
  QList<int> wantedRows() const;

 Q_SIGNALS:
  void clipActivated(const QModelIndex& index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ThumbnailView& viewFor(const QModelIndex& index);
  void click(QMouseEvent* event, int clickCount);
  void setItemSelected(const QModelIndex& index, bool selected);
  void schedulePrefetch();
  void prefetch();
  void forgetViews();

  std::vector<std::pair<QPersistentModelIndex, ThumbnailView>> views_;
  ThumbnailDelegate* thumbnailDelegate_ = nullptr;
  PosterCache* posters_ = nullptr;
  Clock clock_;
  bool prefetchQueued_ = false;
};
