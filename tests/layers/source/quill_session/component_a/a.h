// One half of a cycle between two families.
#pragma once
#include "quill_session/base.h"
#include "quill_session/component_b/b.h"
