#include "output/dictionary_report.h"

#include "platform/atomic_file.h"

namespace kestrino {

// Placeholder: the report's real writer replaces this file.
std::string dictionary_report_bytes(const ReportFields&, const Tlist_Mot&) { return {}; }
std::string locale_short_date() { return {}; }
std::string locale_long_time() { return {}; }
void Out_count_dico(const std::string&, const std::string&, const std::string&, const std::string&,
                    const Tlist_Mot&) {}

}  // namespace kestrino
