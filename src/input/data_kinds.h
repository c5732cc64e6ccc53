// The formats of observatory data besides WDC that the tools know by name
// and by content: INTERMAGNET's IAGA-2002, IAF and ImagCDF, which tovira-wdc
// converts, and gzip data, which may hold any of them. tovira-check names
// them where a WDC file was expected; tovira-wdc tells its inputs apart.
#pragma once

#include <string_view>

namespace tovira {

enum class data_kind { unknown, iaga, iaf, imagcdf, gzip };

// "IAGA-2002", "IAF", "ImagCDF", "gzip" ("unknown").
std::string_view data_kind_name(data_kind kind);

// What a name suggests: .min .hor .sec (IAGA-2002), .bin (IAF), .cdf
// (ImagCDF), in any case, before an optional .gz; `unknown` for any other.
data_kind data_kind_of_name(std::string_view name);

// How many first bytes data_kind_of_head needs to tell every kind.
inline constexpr size_t data_kind_head_size = 64;

// What the first bytes of a file are: a CDF file (CDF's magic number, in
// any of its versions and compressions), gzip data (its magic number), an
// IAF file (a station code of letters and digits and a valid YYYYDDD as its
// first two header words), an IAGA-2002 file (its first header line names
// the format); `unknown` for anything else, WDC records among them.
data_kind data_kind_of_head(std::string_view head);

// True when the first four bytes are those of a CDF file of version 3, the
// one version read.
bool is_cdf_magic(std::string_view first_bytes);

// True when the first header words are those of an IAF day block: a station
// code of three letters or digits and a YYYYDDD date.
bool looks_like_iaf(std::string_view first_bytes);

}  // namespace tovira
