#pragma once

// What a text with addresses in it reads once their user information is masked: one table for
// every copy of the rule (the application's on text and on bytes, the engine's), so they cannot
// drift apart.
namespace AddressMaskCases {

struct Case
{
    const char *text;
    const char *shown;
};

inline constexpr Case kText[] = {
    {"http://alice:SECRET@host/v.mp4", "http://alice:***@host/v.mp4"},
    {"https://TOKEN@host:8443/a?b=c", "https://***@host:8443/a?b=c"},
    {"http://alice:p@ss:w@rd@host/", "http://alice:***@host/"},
    {"http://alice:SECRET@host", "http://alice:***@host"},
    // A raw "@" then a raw "#": the password may run to the last "@".
    {"ftp://u:pw@h#f@x", "ftp://u:***@x"},
    {"http://user:p@ss#PW@127.0.0.1:9/v", "http://user:***@127.0.0.1:9/v"},
    {"http://user:p@ss/PW?x@host/v", "http://user:***@host/v"},
    // An "@" after the authority is the page's own.
    {"http://host/path@x?y=a:b@c", "http://host/path@x?y=a:b@c"},
    {"addReelgrabTask URL: http://a:S1@h/x and http://b:S2@k/y.", "addReelgrabTask URL: http://a:***@h/x and http://b:***@k/y."},
    {"Failed URL:\nhttp://a:S1@h/x\nhttp://k/y", "Failed URL:\nhttp://a:***@h/x\nhttp://k/y"},
    {"\"url\":\"http://a:S1@h/x\"", "\"url\":\"http://a:***@h/x\""},
    // Without a scheme: "www." is taken as http (the extension, a paste), "//" as the page's own.
    {"Decode scheme:fields pageUrl; page www.gus:PW1@h.example/v", "Decode scheme:fields pageUrl; page www.gus:***@h.example/v"},
    {"www.gus:PW1@h", "www.gus:***@h"},
    {"WWW.Gus:PW1@Host/", "WWW.Gus:***@Host/"},
    {"www.TOKEN@host/x", "***@host/x"},
    {"src=//alice:PW1@cdn/v.m3u8", "src=//alice:***@cdn/v.m3u8"},
    {"Failed URL:\nwww.a:S1@h/x", "Failed URL:\nwww.a:***@h/x"},
    // A word "user:password@host" alone: the address bar takes it as http.
    {"alice:PW1@example.com", "alice:***@example.com"},
    {"open alice:PW1@example.com/v.mp4 now", "open alice:***@example.com/v.mp4 now"},
    {"loadURL isNotValidURL:alice:PW1@127.0.0.1:8080/v", "loadURL isNotValidURL:***@127.0.0.1:8080/v"},
    {"<string>bob:PW2@[::1]:8080</string>", "<string>bob:***@[::1]:8080</string>"},
    {"{\"site\":\"CORP\\bob:p@ss@h.example\"}", "{\"site\":\"CORP\\bob:***@h.example\"}"},
    {"url alice:PW1@h (bob:PW2@k)", "url alice:***@h (bob:***@k)"},
    {"mywww.gus:PW1@h", "mywww.gus:***@h"},
    {"(\xc3\x85sa:PW1@h\xc3\xb6st.example) \xc3\x85sa:PW2@\xc3\xb6l.example", "(\xc3\x85sa:***@h\xc3\xb6st.example) \xc3\x85sa:***@\xc3\xb6l.example"},
    // Any scheme, any case.
    {"HTTPS://alice:PW1@host/", "HTTPS://alice:***@host/"},
    {"rtmp://alice:PW1@host/live sftp://bob:PW2@h:22/", "rtmp://alice:***@host/live sftp://bob:***@h:22/"},
    // Escaped "@" and ":" are the user part's own; an escaped ":" does not start a password.
    {"http://us%40er:p%3Aw@host/", "http://us%40er:***@host/"},
    {"http://alice%3APW1@host/", "http://***@host/"},
    {"http://CORP\\alice:PW1@host/", "http://CORP\\alice:***@host/"},
    // A password with a raw "#", "/" or "?" ends the authority early ("user:Raw" is no host and
    // port): the last "@" of the word ends it, even where that hides a page's own "@" too.
    {"http://user:Raw#pw@host/x", "http://user:***@host/x"},
    {"FennixPro: http://user:Raw/pw@host/x was not taken: it is no valid web address",
     "FennixPro: http://user:***@host/x was not taken: it is no valid web address"},
    {"http://user:R?w#p/w@host/x?y=1", "http://user:***@host/x?y=1"},
    {"http://us@er:Raw#pw@host/x", "http://us@er:***@host/x"},
    {"http://u:p/w@[::1]:8080/v", "http://u:***@[::1]:8080/v"},
    {"<string>https://u:p#w@h/v</string>", "<string>https://u:***@h/v</string>"},
    {"\"u\":\"http:\\/\\/u:p#w@h\\/v\"", "\"u\":\"http:\\/\\/u:***@h\\/v\""},
    {"www.gus:P#W1@h/v", "www.gus:***@h/v"},
    {"http://u:p#w@h/x?by=a@b", "http://u:***@b"},
    // A password of digits is read as a port: the text up to a later "@" of the word is hidden
    // all the same, a page's own "@" after a real port with it.
    {"http://user:2024#PW@127.0.0.1:9/v", "http://user:***@127.0.0.1:9/v"},
    {"http://user:2024/PW@host/v", "http://user:***@host/v"},
    {"http://user:2024?PW@host", "http://user:***@host"},
    {"http://user:2024#@host/v", "http://user:***@host/v"},
    {"user:2024#PW@host/v", "user:***@host/v"},
    {"alice:p/w?PW@example.com", "alice:***@example.com"},
    {"http://host:8080/@scope/pkg", "http://host:***@scope/pkg"},
    {"http://host:/a@b", "http://host:***@b"},
    {"https://user:2024#PW@www.h.example/v", "https://user:***@www.h.example/v"},
    {"http://u:p#w@[::1]:8080/v", "http://u:***@[::1]:8080/v"},
    {"http://host:8080/a/b http://k/@x", "http://host:8080/a/b http://k/@x"},
    {"http://host:8080/a,www.k/@x", "http://host:8080/a,www.k/@x"},
    // A blank in a password ends the word; the next word with an "@" ends the password.
    {"pageUrl=http://user:my PW@host/v-QV-GUES-resolution=720", "pageUrl=http://user:***@host/v-QV-GUES-resolution=720"},
    {"http://user:my \tlong PW@host/v done", "http://user:***@host/v done"},
    {"www.gus:my PW@h/v", "www.gus:***@h/v"},
    {"<string>http://u:a b</string> c@d", "<string>http://u:a b</string> c@d"},
    {"http://u:a\nb@c", "http://u:a\nb@c"},
    {"http://host:8080 http://k/@x", "http://host:8080 http://k/@x"},
    // A login with an empty password, an empty user, several "@", "%40".
    {"http://user:@host/v", "http://user:***@host/v"},
    {"http://:PW@host/v", "http://:***@host/v"},
    {"http://a@b@c:PW@host/v", "http://a@b@c:***@host/v"},
    {"http://user:p%40ss%23PW@host/v", "http://user:***@host/v"},
    // IPv6 hosts.
    {"http://alice:PW1@[::1]:8080/v", "http://alice:***@[::1]:8080/v"},
    {"http://TOKEN@[fe80::1]/", "http://***@[fe80::1]/"},
    {"http://[::1]:8080/a@b", "http://[::1]:8080/a@b"},
    // Several in a line, and inside quotes, JSON (also with escaped slashes) and property lists.
    {"a http://a:S1@h/x,www.b:S2@k/y \"//c:S3@m/z\"", "a http://a:***@h/x,www.b:***@k/y \"//c:***@m/z\""},
    {"{\"pageUrl\":\"www.gus:PW1@h/v\",\"u\":\"http:\\/\\/a:PW2@h\\/v\"}",
     "{\"pageUrl\":\"www.gus:***@h/v\",\"u\":\"http:\\/\\/a:***@h\\/v\"}"},
    {"<key>FailedURL</key><string>www.gus:PW1@h/v</string>", "<key>FailedURL</key><string>www.gus:***@h/v</string>"},
    {"<string>http://a:PW1@h</string>", "<string>http://a:***@h</string>"},
    {"'www.gus:PW1@h'", "'www.gus:***@h'"},
    // Not addresses: mail, a "www." inside a name, a local file, addresses without a user part.
    {"no address: a@b:c", "no address: a@b:c"},
    {"E-mail: user@example.org", "E-mail: user@example.org"},
    {"mywww.TOKEN@host/x", "mywww.TOKEN@host/x"},
    {"file:///home/u/a@b.mp4", "file:///home/u/a@b.mp4"},
    {"www.example.com/a@b http://host:80/", "www.example.com/a@b http://host:80/"},
    {"mailto:user@example.org MAILTO:x@y", "mailto:user@example.org MAILTO:x@y"},
    {"at 12:30 in room:4@", "at 12:30 in room:4@"},
    {"INFO:sent to bob@example.org; key:value", "INFO:sent to bob@example.org; key:value"},
    {"http://", "http://"},
    {"://@", "://***@"},
    {"", ""},
};

// Bytes an older version wrote that are not UTF-8: the addresses are masked all the same and
// every other byte stays as it was.
inline constexpr Case kBytes[] = {
    {"\xff old line http://a:S1@h/x \xfe\xc3(", "\xff old line http://a:***@h/x \xfe\xc3("},
    {"http://a:S\3771@h/x", "http://a:***@h/x"}, // \377: the byte 0xff
    {"page www.gus:PW1@h\x80/v", "page www.gus:***@h\x80/v"},
    {"\xe9t\xe9 \xff", "\xe9t\xe9 \xff"},
    {"\xff alice:P\xfeW@h\x80/v", "\xff alice:***@h\x80/v"},
};

} // namespace AddressMaskCases
