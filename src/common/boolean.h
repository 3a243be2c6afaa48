// The system's flag type: every flag and every success result.
#pragma once

enum boolean { FALSE = 0, TRUE = 1 };

inline boolean to_boolean(bool b) { return b ? TRUE : FALSE; }
