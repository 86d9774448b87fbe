#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

#include "formats/XmlUtilities.h"
#include "support/TestSupport.h"

// The cards the offload tests copy, and what they look at in the copies.
namespace offloadcards {

// Every file below a folder (hidden ones too) with its bytes, links and ascmhl left out.
std::map<std::string, std::string> contents(const QString& folder);

// The links makeCard leaves on its card: to a folder outside it (the
// absolute path is set when made), to a file of the card, to nothing.
extern const char* const kCardLinks[3][2];

QByteArray ownLinkText(const QString& path);

// A card of the P2 generator plus what cameras also leave: hidden files,
// an empty folder and links (kCardLinks), as DIR/gen/P2CARD.
QString makeCard(const testsupport::TempDir& dir);

// The manifests of a copy's history, oldest first.
QStringList manifests(const QString& copy);

XmlNode child(const XmlNode& node, const char* name);

QString offloadTool();

}  // namespace offloadcards
