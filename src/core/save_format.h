#pragma once
// The settings record and its commands reach the format and the file-name pattern through here.
#include "core/file_name_pattern.h"
#include "core/image_format.h"
