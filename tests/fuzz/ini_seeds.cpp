// Writes the INI fuzzer's seed corpus into the folder named by the first argument: a roster as
// the demo reads it, and small files with the reader's particular cases (byte-order mark, CR-LF,
// comments, quotes, repeated sections and keys, lines without '=', entries before a section).
#include "tests/fuzz/seed_files.h"

int main(int argc, char** argv) {
    return WriteSeedFiles(
        argc, argv,
        {
            {"roster.ini", "[Options]\nPath=players/\nFullscreen=1\n\n[Velkor]\np1=ranger/ranger\n"
                           "p2=scout/blue\n"},
            {"crlf_bom.ini", "\xEF\xBB\xBF; players\r\n[Options]\r\n  Path = models/  \r\n"
                             "[Velkor]\r\na=\"vicar/vernon\" \r\n"},
            {"repeats.ini",
             "[Velkor]\nzz=one/one\nZZ=two/two\nb='x'\n[velkor]\nzz=ignored\n[ Empty ]\n"},
            {"odd_lines.ini", "before=section\n[Open\nno equals\n=no key\n;c=comment\n[]\nk==v=\n"
                              "q=\"\n[x]y]\nv='a\"\n"},
        });
}
