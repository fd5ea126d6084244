// The browser's list of recently used files, as "listSize" and the pairs "File<n>" / "Path<n>"
// counted from 1. On a console it is kept installation-wide under WebGui/RecentFileList; with
// limited file access (a server, whose browsers are strangers to each other) it is the session's
// own and lives only as long as its engine. The list is always replaced whole.
#pragma once

#include "WebServer/Common/JsonUtil.h"

namespace TealProxy::Operations {

// Appends "RecentFileList" to the result when there is a list: "listSize" and, for n from 1
// while n < listSize, each pair whose two entries both exist.
void AddRecentFileList(JsonUtil::Value& result);

// Replaces the list with the pairs of the object from n = 1 up to the first n for which "File<n>"
// or "Path<n>" is missing; the stored "listSize" (4 when there is none) is kept. Only the pairs
// below listSize are kept, which are all that is ever answered.
void ReplaceRecentFileList(const JsonUtil::Value& list);

} // namespace TealProxy::Operations
