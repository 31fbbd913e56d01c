#pragma once

#include "pricelist/read/PriceRecord.h"

#include <string>
#include <string_view>

// The line format read in two plain steps, the way it is written down: first the line is
// prepared, then split. The program reads in one pass (prepareAndParseLine); the tests and the
// fuzzer hold that pass against this slower, obvious reading.
namespace pricelist {

// Readies a line for the parser: drops line feeds, then turns every "\," into the bar that
// stands for an escaped comma until the parser turns it back.
void prepareLine(std::string &line);

// Splits a prepared line into `record`. Every field starts empty, so a value that this line
// does not reach is empty rather than left over from an earlier line.
void parsePriceLine(std::string_view preparedLine, PriceRecord &record);

} // namespace pricelist
