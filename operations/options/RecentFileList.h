// The browser's list of recently used files, as "listSize" and the pairs "File<n>" / "Path<n>"
// counted from 1. On a console it is kept installation-wide under WebGui/RecentFileList; with
// limited file access (a server, whose browsers are strangers to each other) it is the session's
// own and lives only as long as its engine. The list is always replaced whole.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <string>
#include <utility>
#include <vector>

namespace TealProxy::Operations {

// Appends "RecentFileList" to the result when there is a list: "listSize" and, for n from 1
// while n < listSize, each pair whose two entries both exist.
void AddRecentFileList(JsonUtil::Value& result);

// A list's pairs of file name and folder, in order.
using RecentFiles = std::vector<std::pair<std::string, std::string>>;

// The pairs of the object from n = 1 up to the first n for which "File<n>" or "Path<n>" is
// missing, only those below the stored "listSize" (4 when there is none), which are all that is
// ever answered.
RecentFiles ReadRecentFileList(const JsonUtil::Value& list);

// Replaces the list with those pairs; the stored "listSize" is kept.
void ReplaceRecentFileList(const RecentFiles& pairs);

} // namespace TealProxy::Operations
