// The tool's two console streams: standard output for progress, standard
// error for the banner, warnings and fatal messages. Everything for standard
// error is written after standard output has been flushed, so that with both
// streams in one log (2>&1) a message follows the progress lines of the file
// it is about.
#pragma once

#include <string>
#include <string_view>

namespace tovira {

// The first step of every program. Descriptors 0, 1 and 2 that are not open
// are opened on /dev/null: otherwise the first files the program opens would
// take their numbers and receive its console lines. SIGPIPE and SIGXFSZ are
// ignored, so that a closed pipe or a file size limit makes a write fail,
// which the program reports, instead of killing it silently.
void start_console();

// True when descriptor 1 was not open when start_console ran: a program
// whose product is standard output fails at once instead of writing into
// /dev/null.
bool stdout_was_closed();

// Writes `text` to standard output (buffered).
void print_out(std::string_view text);

// Flushes standard output, then writes `text` to standard error.
void print_err(std::string_view text);

// Hands what standard output holds to the OS now. False when some write to
// standard output has failed (a closed descriptor, a full disk).
bool flush_out();

// True when standard error is a terminal (a person watching, not a log).
bool err_is_terminal();

// Flushes both streams; false when anything written to standard output could
// not be written (a full device, a closed pipe).
bool finish_console();

// The text that quit adds on standard error when finish_console fails:
// tovira's own "\n  Can't write standard output\n", or for a companion
// named by name_lost_output "PROGRAM: error: cannot write to standard
// output: REASON", the reason being what the first failed write gave.
std::string lost_output_message();

// Makes the lost-output text that of the companion `program`, for its
// product and for --help and --version alike.
void name_lost_output(std::string_view program);

}  // namespace tovira
