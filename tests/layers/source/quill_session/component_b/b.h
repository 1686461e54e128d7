// The other half.
#pragma once
#include "quill_session/component_a/a.h"
