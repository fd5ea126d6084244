// The front end's helper functions in one include: request inspection, text and path helpers,
// random names, folder settings, file serving and the end of the process.
#pragma once

#include "WebServer/Common/FileServing.h"
#include "WebServer/Common/FolderSettings.h"
#include "WebServer/Common/RandomNames.h"
#include "WebServer/Common/RequestHelpers.h"
#include "WebServer/Common/Terminate.h"
#include "WebServer/Common/TextHelpers.h"
