/*
 * Checks the transmission CSV export: isoUtc turns epoch milliseconds into UTC ISO text with a
 * millisecond fraction, and transmissionCsvLine renders one row to go under the fixed header. Each
 * case table is walked in a loop, and the case's tag is streamed into any failure message.
 */
#include "audio/transmission_csv.h"

#include <gtest/gtest.h>

using namespace kestrovin::audio_export;

TEST(TransmissionCsv, IsoTimesInUtcWithMilliseconds)
{
    const struct
    {
        std::int64_t ms;
        const char *text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'772'375'525'120, "2026-03-01T14:32:05.120Z"},
        {1'772'409'599'999, "2026-03-01T23:59:59.999Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    // The -1 case shows that negative times floor to the previous second's .999 rather than
    // truncating toward zero.
    for (const auto &c : cases)
        EXPECT_EQ(isoUtc(c.ms), c.text) << c.ms;
}

TEST(TransmissionCsv, RowsFollowRfc4180)
{
    EXPECT_EQ(transmissionCsvHeader(),
              "start,end,duration_ms,units,names,file,first_sample,samples\r\n");
    const struct
    {
        const char *what;
        TransmissionRow row;
        const char *line;
    } cases[] = {
        {"two named units",
         {1'772'375'525'120,
          1'772'375'528'370,
          {7, 12},
          {"Ambulance 12", "Fire 3"},
          "/rec/Wav8kHz.wav",
          400,
          26'000},
         "2026-03-01T14:32:05.120Z,2026-03-01T14:32:08.370Z,3250,7;12,Ambulance 12;Fire "
         "3,/rec/Wav8kHz.wav,400,26000\r\n"},
        {"no unit",
         {0, 50, {}, {}, "a.wav", 0, 400},
         "1970-01-01T00:00:00.000Z,"
         "1970-01-01T00:00:00.050Z,50,,,a.wav,0,400\r\n"},
        {"an unnamed unit beside a named one",
         {0, 0, {1, 2}, {"", "Van"}, "a.wav", 0, 0},
         "1970-01-01T00:00:00.000Z,1970-01-01T00:00:00.000Z,0,1;2,;Van,a.wav,0,0\r\n"},
        {"comma, quote and line break are quoted",
         {0, 0, {3}, {"Fire, \"North\"\nrear"}, "/rec/a,b.wav", 0, 0},
         "1970-01-01T00:00:00.000Z,1970-01-01T00:00:00.000Z,0,3,\"Fire, \"\"North\"\"\nrear\","
         "\"/rec/a,b.wav\",0,0\r\n"},
    };
    // Duration is end minus start (3250 in the first case); units and names are each joined with
    // ';', so an empty name leaves an empty slot; any field holding a comma, quote or line break
    // is wrapped in quotes with inner quotes doubled; every line ends in CRLF.
    for (const auto &c : cases)
        EXPECT_EQ(transmissionCsvLine(c.row), c.line) << c.what;
}
