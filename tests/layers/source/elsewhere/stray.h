// In a folder that no layer claims.
#pragma once
