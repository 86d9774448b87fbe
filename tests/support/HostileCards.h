#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Builders of hostile cards shared by the probe's and the window's tests.
// Each answers false when the file system refused a step.
namespace hostilecards {

// FIFOs under clip names (also one inside an XDCAM EX clip folder) and links
// under clip names to devices and kernel files; *named gets every path made.
bool makeSpecialFiles(const QString& card, QStringList* named);

// A chain of `depth` folders named "d" under root, with CLIP.MP4 holding
// `media` at each depth of clipDepths (openat-relative: the chain outgrows
// PATH_MAX).
bool makeDeepChain(const QString& root, int depth, const QList<int>& clipDepths, const QByteArray& media);

// Under root: good.MP4 and three clips whose names are not valid UTF-8, one
// of them inside a folder whose name is not either.
bool makeNamesThatAreNotUtf8(const QString& root, const QByteArray& media);

// Wraps `depth` matching elements around `payloadBytes` of text right after
// the LTC table's start tag of an XDCAM EX sidecar; the new size in *size.
bool nestXdcamExSidecar(const QString& sidecar, int depth, qsizetype payloadBytes, qsizetype* size = nullptr);

// `count` empty files named 000000.MXF... in folder, as a failed copy leaves them.
bool makeEmptyMxfFiles(const QString& folder, int count);

}  // namespace hostilecards
