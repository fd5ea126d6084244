// The browser's list of recently used files, kept installation-wide under WebGui/RecentFileList as
// "listSize" and the pairs "File<n>" / "Path<n>" counted from 1. The list is always replaced whole.
#pragma once

#include "WebServer/Common/JsonUtil.h"

namespace TealProxy::Operations {

// Appends "RecentFileList" to the result when the list's key exists: "listSize" and, for n from 1
// while n < listSize, each pair whose two keys both exist.
void AddRecentFileList(JsonUtil::Value& result);

// Replaces the stored list with the pairs of the object from n = 1 up to the first n for which
// "File<n>" or "Path<n>" is missing; the stored "listSize" (4 when there is none) is kept.
void ReplaceRecentFileList(const JsonUtil::Value& list);

} // namespace TealProxy::Operations
