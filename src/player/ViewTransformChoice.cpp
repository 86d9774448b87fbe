#include "player/ViewTransformChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include "base/Diagnostics.h"
#include "base/ReplacementFile.h"
#include "base/UserDefaults.h"
#include "colour/ViewTransform.h"

const QString ViewTransformChoice::kViewAsRec709Key = QStringLiteral("FenloViewAsRec709");
const QString ViewTransformChoice::kUserLutKey = QStringLiteral("FenloUserViewLut");
const QString ViewTransformChoice::kUserLutCurveKey = QStringLiteral("FenloUserViewLutCurve");

bool ViewTransformChoice::viewAsRec709() {
  const QVariant value = UserDefaults::standardUserDefaults().objectForKey(kViewAsRec709Key);
  return !value.isValid() || value.toBool();
}

void ViewTransformChoice::setViewAsRec709(bool on) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setObject(on, kViewAsRec709Key);
  defaults.synchronize();
}

QString ViewTransformChoice::builtinCubePath(const CaptureEncoding& encoding) {
  static QMutex mutex;
  static std::unique_ptr<QTemporaryDir> folder;  // mode 0700, removed at exit
  static std::map<CaptureEncoding, QString> written;
  const QMutexLocker lock(&mutex);
  if (const auto found = written.find(encoding); found != written.end()) return found->second;
  const std::shared_ptr<const ViewLut> lut = ViewTransform::lutFor(encoding);
  if (!lut) return {};
  if (!folder) folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/fenlo-view-XXXXXX"));
  if (!folder->isValid()) {
    Diagnostics::log(QStringLiteral("No folder for the view tables: %1").arg(folder->errorString()));
    return {};
  }
  const QString name = QStringLiteral("%1-%2.cube")
                           .arg(int(encoding.curve))
                           .arg(int(encoding.gamut));
  const QString path = folder->filePath(name);
  QString error;
  if (!ReplacementFile::writeAtomically(path, lut->cubeText(encoding.viewLabel()), &error)) {
    Diagnostics::log(QStringLiteral("The view table %1 cannot be written: %2").arg(path, error));
    return {};
  }
  written.emplace(encoding, path);
  return path;
}

ViewTransformChoice ViewTransformChoice::forEncoding(const CaptureEncoding& encoding) {
  ViewTransformChoice choice;
  if (!encoding.needsTransform()) return choice;
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const QString userLut = defaults.stringForKey(kUserLutKey);
  const QString userCurve = defaults.stringForKey(kUserLutCurveKey);
  const QString curve = CaptureEncoding::curveName(encoding.curve);
  if (!userLut.isEmpty() && (userCurve.isEmpty() || userCurve == curve)) {
    if (QFileInfo(userLut).isFile() && QFileInfo(userLut).isReadable()) {
      choice.cubePath = userLut;
      choice.label = QStringLiteral("%1 \u2192 %2").arg(curve, QFileInfo(userLut).fileName());
    } else {
      Diagnostics::log(QStringLiteral("The view LUT %1 cannot be read: the built-in transform stands in").arg(userLut));
    }
  }
  if (choice.cubePath.isEmpty()) {
    choice.cubePath = builtinCubePath(encoding);
    if (!choice.cubePath.isEmpty()) choice.label = encoding.viewLabel();
  }
  return choice;
}
