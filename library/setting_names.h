// The command line's options as the library's settings: those it takes,
// with a value or without, and those it refuses, with the reason.
#pragma once

#include <string>

enum class setting_kind { with_value, without_value, refused };

// The kind of the setting `name` given `value` (null for none); for one
// that is refused, or given a value it does not take or without one it
// needs, `refusal` gets the report.
setting_kind kind_of_setting(const char* name, const char* value, std::string& refusal);
