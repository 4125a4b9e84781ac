// The about box's own settings: the rights notice, the web page and the support mail.
#pragma once

namespace qv::about {

inline constexpr char kRightsCaption[] = "Copyright:";
inline constexpr char kRightsNotice[] = "Copyright (C) 2026 Example Software. All rights reserved.";
inline constexpr char kWebAddress[] = "https://example.org/quirevane";
inline constexpr char kSupportAddress[] = "support@example.org";

inline constexpr char kMailFormat[] = "mailto:%1?subject=%2&Body=%3";
inline constexpr char kMailSubject[] = "Quirevane Request Information";
// Already in URL form: a greeting line, four line breaks, the regards and the signature.
inline constexpr char kMailBody[] = "Hello Example team,%0a%0a%0a%0aBest regards,%0aQuirevane user";
static_assert(sizeof(kMailBody) - 1 == 61);

} // namespace qv::about
