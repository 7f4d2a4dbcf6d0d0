// The browser headers every plain request carries, as the bytes a server
// receives them in.
#pragma once

namespace velmora::web {

inline constexpr const char* kBrowserHeaders =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727) "
    "CometHTTP\r\n"
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";

}  // namespace velmora::web
