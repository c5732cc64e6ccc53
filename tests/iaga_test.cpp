// The IAGA-2002 reader's two readings of data lines: the quick one, of lines
// in the format's own columns straight from the chunk, and the general one,
// of white-space separated fields. On lines near the common shape, both must
// hand over the same stamps and values and say the same messages, fed whole
// or in pieces.
#include "convert/iaga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "iaga_text.h"

namespace {

// What the reader hands over, as text.
class recording_sink : public tovira::iaga_sink {
 public:
  // The transcript that the tests compare: each callback appends one line, "H", "I" or "V" first.
  // Two readings that differ in a stamp, a value or the order of callbacks therefore give
  // different strings.
  std::string events;
  // Set by header() and used by values(), whose pointer carries no length. Before a header it is
  // 0, so values() would then print a stamp and no values instead of reading past the array.
  size_t columns = 0;

  void header(const tovira::iaga_header& h) override {
    // Has to be stored before the first values() call, as it is the bound of the loop there.
    columns = h.heads.size();
    events += "H " + h.code + " " + h.elements + "\n";
  }
  void interval(tovira::sampling step) override {
    events += "I " + std::string(tovira::sampling_name(step)) + "\n";
  }
  // Values come as integers in hundredths: a field "-1504.76" is printed as -150476. There are as
  // many of them as the header had column heads.
  void values(const tovira::iaga_stamp& t, const int64_t* v, size_t line) override {
    // The line number goes first, so an expected text such as "V 11 " also pins which line of the
    // file gave the values. Month and day are printed without padding, and the time as the second
    // of the day: 00:02:00 becomes 120, the leap second 23:59:60 becomes 86400.
    events += "V " + std::to_string(line) + " " + std::to_string(t.year) + "-" +
              std::to_string(t.month) + "-" + std::to_string(t.day) + " " + std::to_string(t.doy) +
              " " + std::to_string(t.second);
    for (size_t i = 0; i < columns; ++i) events += " " + std::to_string(v[i]);
    events += "\n";
  }
};

// The events and the messages of reading `text` in chunks of `chunk` bytes.
std::string read_text(const std::string& text, size_t chunk, bool quick) {
  // The sink and the message list are made before the reader that is given them, so they also
  // outlive it.
  recording_sink sink;
  std::vector<tovira::diagnostic> messages;
  tovira::iaga_reader reader("in.min", sink, tovira::sampling::minute, messages);
  // Has to come before the first feed(), so that the whole text goes through the general reading.
  if (!quick) reader.general_only();
  // The chunk size must not be 0, or the loop would not advance. Callers who want the text in one
  // piece pass text.size() + 1, which stays above 0 even for an empty text.
  for (size_t at = 0; at < text.size(); at += chunk) {
    // The view is clipped at the end of the text, so the last piece may be shorter than a chunk.
    // Nothing is copied here: the pieces are views into the caller's string.
    reader.feed(std::string_view(text).substr(at, chunk));
  }
  // Must come before the events and messages are collected: a last line without a line end is not
  // known to be complete until here, as in the case "no line end".
  reader.finish();
  std::string out = sink.events;
  for (const tovira::diagnostic& d : messages) out += tovira::diagnostic_line(d);
  return out;
}

// A data line of four values from its fields: date, time, DOY, then each
// value slot as written (10 characters in the format's own columns).
std::string line(const std::string& stamp, const std::vector<std::string>& slots,
                 const std::string& eol = "\n") {
  std::string s = stamp + "   ";
  for (const std::string& slot : slots) s += slot;
  return s + eol;
}

// Ends in the blank that parts date and time, so a clock can be appended directly. That blank is
// at offset 10, which one case below replaces. The DOY is not included and has to be written with
// the time.
const std::string day1 = "2001-01-01 ";
// Day 366 of its year, and a day that does end in a leap second, so 23:59:60 is a time that exists
// on it. On day1 the same time must be refused.
const std::string leap_day = "2016-12-31 ";
// Read as 2000000, -150476, 4500238 and 4900476. The numbers differ in sign and digits, so a value
// taken from the wrong slot shows in the expected text.
const std::vector<std::string> plain = {"  20000.00", "  -1504.76", "  45002.38", "  49004.76"};

// The expected text is searched for as a part of the output, so it may be cut anywhere. Where the
// end of a value or of the line matters, it has to run on to the "\n": " 4900476" alone would also
// match a longer number.
struct line_case {
  const char* what;
  std::string lines;     // after the column heads
  std::string expected;  // in what the quick reading gives
};

// Two lines that tell a one-minute interval, then the case's lines.
std::string minutes(const std::string& lines) {
  return line(day1 + "00:00:00.000 001", plain) + line(day1 + "00:01:00.000 001", plain) + lines;
}

// Two lines that tell a one-second interval, then the case's lines.
std::string seconds(const std::string& lines) {
  return line(day1 + "00:00:00.000 001", plain) + line(day1 + "00:00:01.000 001", plain) + lines;
}

// The index must be below 4. The slot is put in as it is, without padding: one that is not 10
// characters long moves the slots after it out of their columns.
std::vector<std::string> with_slot(size_t i, const std::string& slot) {
  std::vector<std::string> s = plain;
  s[i] = slot;
  return s;
}

TEST(IagaReader, QuickAndGeneralReadingsAgreeOnLinesNearTheCommonShape) {
  // The next stamp after those of minutes(), second 120 of the day.
  const std::string at2 = day1 + "00:02:00.000 001";
  // Some cases leave the columns but still read well, others must be refused. "1234567.89" fills
  // its slot and so joins the field before it, leaving 3 values, while "  20 00.00" splits into
  // two fields and makes 5. The slot with a NUL byte is built with its length given, as the string
  // would otherwise end at the NUL. Clocks are checked as seconds: 13:47:29 is 13 * 3600 + 47 * 60
  // + 29 = 49649.
  const line_case cases[] = {
      {"common shape", minutes(line(at2, plain)), "V 11 2001-1-1 1 120 2000000 -150476"},
      {"CRLF", minutes(line(at2, plain, "\r\n")), "V 11 2001-1-1 1 120 2000000 -150476"},
      {"a CR before the CRLF, white space", minutes(line(at2, plain, "\r\r\n")),
       "V 11 2001-1-1 1 120 2000000 -150476 4500238 4900476\n"},
      {"no line end", minutes(line(at2, plain, "")), "V 11 2001-1-1 1 120 2000000"},
      {"trailing blank", minutes(line(at2, plain, " \n")), "V 11 2001-1-1 1 120 2000000"},
      {"minus and no whole digits", minutes(line(at2, with_slot(1, "      -.25"))),
       " 2000000 -25 4500238"},
      {"no whole digits", minutes(line(at2, with_slot(1, "       .25"))), " 2000000 25 4500238"},
      {"plus sign", minutes(line(at2, with_slot(1, "   +150.25"))), " 2000000 15025 4500238"},
      {"leading zeros", minutes(line(at2, with_slot(1, "  00012.30"))), " 2000000 1230 4500238"},
      {"three decimals", minutes(line(at2, with_slot(1, "  1504.760"))), " 2000000 150476 45"},
      {"one decimal", minutes(line(at2, with_slot(1, "   -1504.7"))), " 2000000 -150470 45"},
      {"no blank before", minutes(line(at2, with_slot(1, "1234567.89"))),
       "error: a data line of 3 values"},
      {"seven whole digits", minutes(line(at2, with_slot(3, " 1234567.8"))), " 123456780\n"},
      {"not observed", minutes(line(at2, with_slot(3, "  88888.00"))), " 4500238 8888800\n"},
      {"minus inside", minutes(line(at2, with_slot(1, "  1-504.76"))), "error: the value \"1-504"},
      {"minus twice", minutes(line(at2, with_slot(1, "  --504.76"))), "error: the value \"--504"},
      {"blank inside", minutes(line(at2, with_slot(1, "  20 00.00"))), "of more than 4 values"},
      {"tab before", minutes(line(at2, with_slot(1, " \t2000.00"))), " 2000000 200000 4500238"},
      {"letter", minutes(line(at2, with_slot(1, "  2000a.00"))), "error: the value \"2000a.00\""},
      {"byte above 0x80", minutes(line(at2, with_slot(1, "  2000\xb9.00"))), "error: the value"},
      {"NUL byte", minutes(line(at2, with_slot(1, std::string("  2000\0.00", 10)))),
       "error: the value"},
      {"letter in the decimals", minutes(line(at2, with_slot(2, "  45002.3x"))),
       "error: the value \"45002.3x\""},
      {"colon for the point", minutes(line(at2, with_slot(2, "  45002:38"))), "error: the value"},
      {"off the grid", minutes(line(day1 + "00:02:30.000 001", plain)), "error: the time stamp"},
      {"milliseconds", minutes(line(day1 + "00:02:00.500 001", plain)),
       "error: the time stamp 00:02:00.500 is off the grid"},
      {"hour 24", minutes(line(day1 + "24:00:00.000 001", plain)),
       "the time 24:00:00.000 does not"},
      {"minute 60", minutes(line(day1 + "00:60:00.000 001", plain)),
       "the time 00:60:00.000 does n"},
      {"letter in the time", minutes(line(day1 + "00:0a:00.000 001", plain)), "does not parse"},
      {"dot for a colon", minutes(line(day1 + "00.02:00.000 001", plain)), "does not parse"},
      {"no blank after the date",
       minutes(line(day1 + "00:02:00.000 001", plain).replace(10, 1, "_")),
       "error: a data line of 3 values"},
      {"no blank after the DOY",
       minutes(line(day1 + "00:02:00.000 001", plain).replace(27, 1, "7")),
       "error: the date, time or DOY does not parse"},
      {"DOY disagrees", minutes(line(day1 + "00:02:00.000 002", plain)), "error: DOY 002 disag"},
      {"next day", minutes(line("2001-01-02 00:00:00.000 002", plain)), "V 11 2001-1-2 2 0 "},
      {"date that does not exist", minutes(line("2001-02-29 00:00:00.000 060", plain)),
       "error: the date 2001-02-29 does not exist"},
      {"DOY of two digits",
       minutes("2001-01-01 00:02:00.000 01    20000.00  -1504.76  45002.38 "
               " 49004.76\n"),
       "V 11 2001-1-1 1 120 2000000"},
      {"the same line twice", minutes(line(at2, plain) + line(at2, plain)),
       "V 12 2001-1-1 1 120 2000000"},
      {"hourly values at the centre",
       line(day1 + "00:30:00.000 001", plain) + line(day1 + "01:30:00.000 001", plain) +
           line(day1 + "02:30:00.000 001", plain),
       "V 11 2001-1-1 1 9000 2000000"},
      {"hourly stamps of two forms",
       line(day1 + "00:29:30.000 001", plain) + line(day1 + "01:29:30.000 001", plain) +
           line(day1 + "02:30:00.000 001", plain) + line(day1 + "03:29:30.000 001", plain),
       "V 12 2001-1-1 1 12570 2000000 -150476 4500238 4900476\nin.min:11: error: the time stamp "
       "02:30:00 is not of the form hh:29:30 of the stamps before it: one form of hourly stamps "
       "per file\n"},
      {"hourly value off the grid",
       line(day1 + "00:29:30.000 001", plain) + line(day1 + "01:29:30.000 001", plain) +
           line(day1 + "02:15:00.000 001", plain),
       "error: the time stamp 02:15:00 is off the grid of one-hour values"},
      {"seconds",
       line(day1 + "00:00:00.000 001", plain) + line(day1 + "00:00:01.000 001", plain) +
           line(day1 + "23:59:59.000 001", plain),
       "V 11 2001-1-1 1 86399 2000000"},
      {"seconds, common shape", seconds(line(day1 + "00:00:02.000 001", plain)),
       "I one-second\nV 9 2001-1-1 1 0 2000000 -150476 4500238 4900476\nV 10 2001-1-1 1 1 "
       "2000000 -150476 4500238 4900476\nV 11 2001-1-1 1 2 2000000"},
      {"seconds, CRLF", seconds(line(day1 + "13:47:29.000 001", plain, "\r\n")),
       "V 11 2001-1-1 1 49649 2000000 -150476"},
      {"seconds, a gap", seconds(line(day1 + "00:00:09.000 001", plain)), "V 11 2001-1-1 1 9 "},
      {"seconds, a value out of its columns",
       seconds(line(day1 + "00:00:02.000 001", with_slot(2, " 45002.38 "))),
       "V 11 2001-1-1 1 2 2000000 -150476 4500238 4900476\n"},
      {"seconds, milliseconds", seconds(line(day1 + "00:00:02.250 001", plain)),
       "error: the time stamp 00:00:02.250 is off the grid of one-second values"},
      {"seconds, second 60 inside a day", seconds(line(day1 + "00:00:60.000 001", plain)),
       "error: the time 00:00:60.000 does not exist"},
      {"seconds, the same second twice",
       seconds(line(day1 + "00:00:01.000 001", with_slot(0, "  20000.01"))),
       "V 11 2001-1-1 1 1 2000001 "},
      {"seconds, the last of the day, then the next day",
       seconds(line(day1 + "23:59:59.000 001", plain) + line("2001-01-02 00:00:00.000 002", plain)),
       "V 11 2001-1-1 1 86399 2000000 -150476 4500238 4900476\nV 12 2001-1-2 2 0 2000000"},
      {"a leap second",
       line(leap_day + "23:59:59.000 366", plain) + line(leap_day + "23:59:60.000 366", plain) +
           line("2017-01-01 00:00:00.000 001", plain),
       "I one-second\nV 9 2016-12-31 366 86399 2000000 -150476 4500238 4900476\nV 10 2016-12-31 "
       "366 86400 2000000 -150476 4500238 4900476\nV 11 2017-1-1 1 0 "},
      {"a leap second, then the next day",
       line(leap_day + "23:59:60.000 366", plain) + line("2017-01-01 00:00:00.000 001", plain),
       "I one-second\nV 9 2016-12-31 366 86400 "},
      {"second 60 of a day without a leap second", minutes(line(day1 + "23:59:60.000 001", plain)),
       "error: the time 23:59:60.000 does not exist: 2001-01-01 does not end in a leap second"},
      {"below the least a record holds", minutes(line(at2, with_slot(0, " -99900.01"))),
       "in.min:11: error: the value \"-99900.01\" of TSTX is below -99900.00"},
      {"the least a record holds", minutes(line(at2, with_slot(0, " -99900.00"))),
       "V 11 2001-1-1 1 120 -9990000"},
      {"a marker-like value, warned once",
       minutes(line(at2, with_slot(2, "  90876.39")) +
               line(day1 + "00:03:00.000 001", with_slot(2, "  99999.01"))),
       "in.min:11: warning: the value \"90876.39\" of TSTZ is neither 88888.00 nor 99999.00 but "
       "counts as not observed, as every value from 88888 on (later ones of this file are not "
       "told)\n"},
      {"the markers themselves",
       minutes(line(at2, with_slot(2, "  88888.00")) +
               line(day1 + "00:03:00.000 001", with_slot(2, "  99999.00"))),
       "V 12 2001-1-1 1 180 2000000 -150476 9999900 4900476\n"},
  };
  // The default layout: station TST with the four columns X, Y, Z and F, to match the four slots
  // of the lines above.
  const std::string header = tovira_test::iaga_header({});
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = header + c.lines;
    const std::string quick = read_text(text, text.size() + 1, true);
    // The quick reading of the whole text is checked against the expected text; the readings after
    // it need just be equal to this one. Without this check, two readings wrong in the same way
    // would pass.
    EXPECT_NE(quick.find(c.expected), std::string::npos) << quick;
    EXPECT_EQ(quick, read_text(text, text.size() + 1, false));
    // Pieces of 1 byte cut inside each field and between CR and LF. Pieces of 71 bytes are as long
    // as a common LF line, so over such lines the cut stays at one offset, while with 72 it moves
    // on by a byte per line.
    for (size_t chunk : {1, 7, 71, 72}) {
      EXPECT_EQ(quick, read_text(text, chunk, true)) << "in chunks of " << chunk;
    }
  }
}

// The events and the messages of reading `text` whole, quick and general
// alike (checked), and quick in chunks too.
std::string read_both(const std::string& text) {
  const std::string quick = read_text(text, text.size() + 1, true);
  // A difference is reported without ending the test, so the text is still returned and the
  // caller's own checks run as well.
  EXPECT_EQ(quick, read_text(text, text.size() + 1, false));
  for (size_t chunk : {1, 7, 71, 72}) {
    EXPECT_EQ(quick, read_text(text, chunk, true)) << "in chunks of " << chunk;
  }
  return quick;
}

// A line of the shape of the line before (the same bytes but for digits) is
// read by that shape, with only what its digits say checked: it must give
// what the general reading gives, whatever the digits say, and forget the
// shape when the date changes.
TEST(IagaReader, ALineOfTheShapeOfTheLineBeforeIsReadAsTheGeneralReadingReadsIt) {
  const std::string at2 = day1 + "00:02:00.000 001";
  // For times of day1 alone, as the DOY is fixed at 001. The clock is given as hh:mm:ss and the
  // milliseconds are added here.
  const auto at = [](const std::string& clock) { return day1 + clock + ".000 001"; };
  // The first slot is a blank, a minus and five digits, the same shape as " -99900.01". The line
  // after it can so go below the least value without leaving the shape; after a plain line, the
  // minus would already be a change of shape.
  const std::vector<std::string> negative = {" -12345.67", "  -1504.76", "  45002.38",
                                             "  49004.76"};
  struct shape_case {
    const char* what;
    std::string lines;  // after the column heads
    std::string expected;
  };
  const shape_case cases[] = {
      {"other digits",
       minutes(line(at2, plain) +
               line(at("00:03:00"), {"  19999.99", "  -9999.99", "  00000.00", "  88887.99"})),
       "V 12 2001-1-1 1 180 1999999 -999999 0 8888799\n"},
      {"hour 24", minutes(line(at2, plain) + line(at("24:03:00"), plain)),
       "in.min:12: error: the time 24:03:00.000 does not exist"},
      {"minute 60", minutes(line(at2, plain) + line(at("00:60:00"), plain)),
       "in.min:12: error: the time 00:60:00.000 does not exist"},
      {"second 60 of a day without a leap second",
       minutes(line(at2, plain) + line(at("23:59:60"), plain)), "does not end in a leap second"},
      {"off the grid", minutes(line(at2, plain) + line(at("00:03:30"), plain)),
       "in.min:12: error: the time stamp 00:03:30 is off the grid of one-minute values"},
      {"the markers",
       minutes(line(at2, plain) + line(at("00:03:00"), with_slot(3, "  88888.00")) +
               line(at("00:04:00"), with_slot(2, "  99999.00"))),
       "V 12 2001-1-1 1 180 2000000 -150476 4500238 8888800\nV 13 2001-1-1 1 240 2000000 -150476 "
       "9999900 4900476\n"},
      {"a marker-like value",
       minutes(line(at2, plain) + line(at("00:03:00"), with_slot(2, "  99999.01"))),
       "in.min:12: warning: the value \"99999.01\" of TSTZ is neither 88888.00 nor 99999.00"},
      {"below the least a record holds",
       minutes(line(at2, negative) + line(at("00:03:00"), with_slot(0, " -99900.01"))),
       "in.min:12: error: the value \"-99900.01\" of TSTX is below -99900.00"},
      {"a letter for a digit",
       minutes(line(at2, plain) + line(at("00:03:00"), with_slot(1, "  -150a.76"))),
       "in.min:12: error: the value \"-150a.76\" of TSTY"},
      {"a byte above 0x80 for a digit",
       minutes(line(at2, plain) + line(at("00:03:00"), with_slot(1, "  -150\xb9.76"))),
       "in.min:12: error: the value"},
      {"a letter in the time", minutes(line(at2, plain) + line(at("00:0a:00"), plain)),
       "in.min:12: error: the date, time or DOY does not parse"},
      {"the date before, after another",
       minutes(line(at2, plain) + line("2001-01-02 00:02:00.000 002", plain) + line(at2, plain)),
       "V 12 2001-1-2 2 120 2000000 -150476 4500238 4900476\nV 13 2001-1-1 1 120 2000000"},
      {"seconds, a leap second",
       line(leap_day + "23:59:57.000 366", plain) + line(leap_day + "23:59:58.000 366", plain) +
           line(leap_day + "23:59:59.000 366", plain) + line(leap_day + "23:59:60.000 366", plain),
       "V 12 2016-12-31 366 86400 2000000"},
      {"seconds, the next one over the end of an hour",
       line(day1 + "09:59:58.000 001", plain) + line(day1 + "09:59:59.000 001", plain) +
           line(day1 + "10:00:00.000 001", plain) + line(day1 + "10:00:01.000 001", plain),
       "V 11 2001-1-1 1 36000 2000000 -150476 4500238 4900476\nV 12 2001-1-1 1 36001 "},
      {"seconds, a time not the next one, then the one before",
       seconds(line(at("00:00:02"), plain) + line(at("00:00:04"), plain) +
               line(at("00:00:03"), plain)),
       "V 12 2001-1-1 1 4 2000000 -150476 4500238 4900476\nV 13 2001-1-1 1 3 "},
      {"minutes, the end of the day, then the next",
       line(day1 + "23:58:00.000 001", plain) + line(day1 + "23:59:00.000 001", plain) +
           line("2001-01-02 00:00:00.000 002", plain) + line("2001-01-02 00:01:00.000 002", plain),
       "V 11 2001-1-2 2 0 2000000 -150476 4500238 4900476\nV 12 2001-1-2 2 60 "},
      {"values of other widths",
       minutes(line(at2, plain) + line(at("00:03:00"), with_slot(1, "   -999.99")) +
               line(at("00:04:00"), with_slot(1, "  -1000.00"))),
       "V 12 2001-1-1 1 180 2000000 -99999 4500238 4900476\nV 13 2001-1-1 1 240 2000000 -100000 "},
      {"a blank for the last decimal",
       minutes(line(at2, plain) + line(at("00:03:00"), with_slot(1, "  -1504.7 "))),
       "V 12 2001-1-1 1 180 2000000 -150470 4500238 4900476\n"},
      {"a line cut short, then one a byte longer",
       minutes(line(at2, plain) +
               line(at("00:03:00"), {"  20000.00", "  -1504.76", "  45002.38", "  49004.7"}) +
               line(at("00:04:00"), plain, " \n")),
       "V 12 2001-1-1 1 180 2000000 -150476 4500238 4900470\nV 13 2001-1-1 1 240 2000000 -150476 "
       "4500238 4900476\n"},
      // The hour after 23:00 is no time of the day, though one more than the
      // last in the hour's digits.
      {"hours, 24:00 after 23:00",
       line(at("21:00:00"), plain) + line(at("22:00:00"), plain) + line(at("23:00:00"), plain) +
           line(at("24:00:00"), plain),
       "in.min:12: error: the time 24:00:00.000 does not exist"},
      {"hours on the half hour, 24:30 after 23:30",
       line(at("21:30:00"), plain) + line(at("22:30:00"), plain) + line(at("23:30:00"), plain) +
           line(at("24:30:00"), plain),
       "in.min:12: error: the time 24:30:00.000 does not exist"},
      {"hourly stamps of another form",
       line(at("00:30:00"), plain) + line(at("01:30:00"), plain) + line(at("02:30:00"), plain) +
           line(at("03:29:30"), plain) + line(at("04:30:00"), plain),
       "in.min:12: error: the time stamp 03:29:30 is not of the form hh:30:00 of the stamps before "
       "it: one form of hourly stamps per file\n"},
  };
  const std::string header = tovira_test::iaga_header({});
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also compares the quick reading with the general one and with itself in chunks, so the line
    // below has just the content left to check.
    const std::string events = read_both(header + c.lines);
    EXPECT_NE(events.find(c.expected), std::string::npos) << events;
  }
}

// Times near the one after the line before's (the next, a step back or on,
// the same, the end of an hour, any) and values near the widths of the line
// before's (now and then another width, a marker, a value that only a column
// not written takes), at random: the shape of the line before and the time
// expected after it must read what the general reading reads.
TEST(IagaReader, LinesNearTheShapeAndTimeOfTheLineBeforeAreReadAsTheGeneralReadingReadsThem) {
  // The sequence of this generator is fixed by the C++ standard for a given seed, so a failure can
  // be repeated on another platform too.
  std::mt19937 random(31);  // the same lines on every run
  // Gives 0 to n - 1, for n above 0. The plain remainder is used because the results of the
  // standard distributions may differ between libraries, which would change the lines.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  // Of the magnitudes of values: a sign and the power of ten they stay under.
  const int64_t widths[] = {10, 1000, 100000, 1000000, 10000000, -100, -100000, -1000000};
  // With G comes a column that takes values past the markers; the two others have written columns
  // alone.
  for (const std::string elements : {"XYZF", "XYZ", "XYZFG"}) {
    // One-second, one-minute and one-hour values. The time expected after a line depends on the
    // interval, so each of the three is tried with each set of columns.
    for (const int step : {1, 60, 3600}) {
      SCOPED_TRACE(elements + " in steps of " + std::to_string(step) + " s");
      std::string text = tovira_test::iaga_header(tovira_test::layout(elements));
      // The widths are kept from line to line, so that neighbouring lines often share a shape. A
      // width of 1000000 stands for values below 10000.00, nine in ten of which have four whole
      // digits.
      std::vector<int64_t> width(elements.size(), 1000000), v(elements.size());
      const int steps = 86400 / step;
      int k = 0;  // the line's time in steps
      for (int i = 0; i < 3000; ++i) {
        const int r = pick(100);
        // One of the last three steps of a random hour. With minutes and hour 0 this is 3600 / 60
        // - 1 - (0 to 2), so 57 to 59, and the likely next step then crosses into the new hour.
        // With hourly steps it can fall to -2, which the wrap below brings back into the day.
        const int hour_end = (pick(24) * 3600 + 3600) / step - 1 - pick(3);
        // Of 100 lines about 75 take the next step, 4 go back one, 4 repeat the time, 4 skip one,
        // 8 jump near the end of an hour and 5 go anywhere. The next step has to be the common
        // one, or the expected time would seldom be met.
        k = r < 75   ? k + 1
            : r < 79 ? k - 1
            : r < 83 ? k
            : r < 87 ? k + 2
            : r < 95 ? hour_end
                     : pick(steps);
        // The remainder of a negative number is negative in C++, so steps is added before the
        // second one: -2 of 24 becomes 22. The date stays the same throughout, so a step past the
        // last time of the day leads back to 0.
        k = i < 2 ? i : (k % steps + steps) % steps;  // the first two tell the step
        for (size_t c = 0; c < v.size(); ++c) {
          // About one value in 25 changes its column's width, which breaks the shape now and then
          // and lets the new one hold for a while.
          if (pick(25) == 0) width[c] = widths[pick(8)];
          const int64_t most = width[c] < 0 ? -width[c] : width[c];
          // The magnitude stays below the width: -100000 gives values down to -999.99. The widest
          // positive one reaches 99999.99 and so passes 88888.00, where a value gets a warning at
          // most, not an error.
          v[c] = pick(static_cast<int>(most)) * (width[c] < 0 ? -1 : 1);
          if (pick(60) == 0)
            v[c] = pick(2) == 0 ? tovira_test::iaga_not_observed : tovira_test::iaga_missing;
          // Comes after the marker and may replace it. The range is 100000.00 to 999999.98, which
          // still leaves a blank before it in a slot of 10 characters.
          if (elements[c] == 'G' && pick(10) == 0) v[c] = 10000000 + pick(89999999);
        }
        text += tovira_test::iaga_line(2001, 1, 1, 1, k * step, v);
      }
      const std::string events = read_both(text);
      // Agreement alone would also hold if both readings refused the lines, so errors are ruled
      // out. Warnings are let through, as random values may look like markers. The text after <<
      // is evaluated only on failure, when "error" has been found; otherwise substr() would throw.
      EXPECT_EQ(events.find("error"), std::string::npos)
          << events.substr(events.find("error"), 200);
    }
  }
}

// Value slots stand in groups; any number of columns is read alike, a column
// that is not written taking values that a written one refuses.
TEST(IagaReader, QuickAndGeneralReadingsAgreeOnAnyNumberOfColumns) {
  // From 1 column to 16, so that counts below, at and above common group sizes are met, with and
  // without a part of a group left over. Repeated letters are accepted as columns.
  for (const std::string elements : {"X", "XYZ", "XYZFH", "XYZFHDI", "XYZFXYZFXYZFXYZG"}) {
    SCOPED_TRACE(elements);
    std::vector<std::string> first, second, third;
    for (size_t i = 0; i < elements.size(); ++i) {
      // Even columns are positive with five whole digits, odd ones negative with four. The second
      // set repeats this with other digits, so it has the same shape.
      first.push_back(i % 2 == 0 ? "  20000.00" : "  -1504.76");
      second.push_back(i % 2 == 0 ? "  20123.45" : "  -1234.56");
      // Breaks the shape in three ways by turns: a short number, a value that ends a column early,
      // and a marker. With 5 columns the last one is the early-ending value, so the line then ends
      // in a blank.
      third.push_back(i % 3 == 0 ? "      1.00" : i % 3 == 1 ? "  -1504.7 " : "  88888.00");
    }
    // Just the set with 16 columns ends in G. Values such as 123456.78 lie above the markers, and
    // a written column would not take them as they are.
    if (elements.back() == 'G') {
      second.back() = " 123456.78";
      third.back() = " 999999.99";
    }
    // The column heads as long as they are (the test header cuts them at 69).
    std::string text = tovira_test::iaga_header(tovira_test::layout(elements));
    text.erase(text.rfind("DATE"));
    text += "DATE       TIME         DOY";
    for (char e : elements) text += std::string("     TST") + e;
    text += " |\n";
    for (int minute = 0; minute < 6; ++minute) {
      const std::string clock = "00:0" + std::to_string(minute) + ":00.000 001";
      // The minutes use first, first, third, second, second, third. So a shape is repeated,
      // broken, taken up anew, repeated with the same digits and broken again.
      text += line(day1 + clock, minute % 3 == 2 ? third : minute < 3 ? first : second);
    }
    const std::string events = read_both(text);
    EXPECT_NE(events.find("V 14 2001-1-1 1 300"), std::string::npos) << events;
    EXPECT_EQ(events.find("error"), std::string::npos) << events;
  }
}

// The limit holds however the bytes come: a line cut by chunk ends is
// counted whole.
TEST(IagaReader, ALineLongerThanTheLimitStopsTheFileInAnyChunks) {
  const std::string header = tovira_test::iaga_header({});
  const std::string good = line(day1 + "00:00:00.000 001", plain);
  // The " #" counts towards the limit and the "\n" does not: this line has exactly iaga_max_line
  // bytes and must be accepted, while the next has one more and must not.
  const std::string most = " #" + std::string(tovira::iaga_max_line - 2, 'x') + "\n";
  const std::string longer = " #" + std::string(tovira::iaga_max_line - 1, 'x') + "\n";
  const std::string then = good + line(day1 + "00:01:00.000 001", plain);
  // The longest line allowed is put ahead of the header, so the header and data have to be read as
  // usual after it.
  const std::string fits = most + header + then;
  const std::string stops = header + good + longer + line(day1 + "00:01:00.000 001", {"x"});
  // The sizes lie below, at and above the limit, and the last holds the whole text. A line is so
  // met both in many pieces and in one.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, size_t{5000}, size_t{1} << 20}) {
    SCOPED_TRACE("in chunks of " + std::to_string(chunk));
    EXPECT_EQ(read_text(fits, chunk, true).find("error"), std::string::npos);
    EXPECT_EQ(read_text(stops, chunk, true),
              "H TST XYZF\nin.min:10: error: line longer than 4096 bytes\n");
  }
}

}  // namespace
