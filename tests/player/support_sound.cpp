#include "player/support_sound.h"

#include <QRegularExpression>

#include "base/CommandRunner.h"

namespace sound {

namespace {
QString pactl(const QStringList& arguments, bool* ok = nullptr) {
  CommandResult result = CommandRunner::run(QStringLiteral("pactl"), arguments, 5000);
  if (ok != nullptr) *ok = result.succeeded();
  return QString::fromUtf8(result.standardOutput);
}
}  // namespace

bool serverRuns() {
  bool ok = false;
  pactl({QStringLiteral("info")}, &ok);
  return ok;
}

std::optional<int> sinkVolumePercent() {
  bool ok = false;
  const QString text = pactl({QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")}, &ok);
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d+)%")).match(text);
  if (!ok || !match.hasMatch()) return std::nullopt;
  return match.captured(1).toInt();
}

std::optional<bool> sinkMuted() {
  bool ok = false;
  const QString text = pactl({QStringLiteral("get-sink-mute"), QStringLiteral("@DEFAULT_SINK@")}, &ok);
  if (!ok) return std::nullopt;
  return text.contains(QStringLiteral("yes"));
}

void setSink(int percent, bool muted) {
  pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("%1%").arg(percent)});
  pactl({QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"), muted ? QStringLiteral("1") : QStringLiteral("0")});
}

}  // namespace sound
