// Conversion of a DMX file of an older format version (or a legacy header)
// to the format's current version. The program reads such files through the
// converter program, which runs this in a process of its own: there the data
// model creates untyped elements, so the updates see the file's attributes
// as written rather than an element class's, and may change types.
#pragma once

#include <string>

class CUtlBuffer;

// The converter's command line: -i <input> -ie <input encoding> -o <output>
// -oe <output encoding> -of <output format>.
struct DmxConversionRequest {
    std::string inputFile;
    std::string inputEncoding;   // a hint; the header's encoding wins
    std::string outputFile;
    std::string outputEncoding;  // empty: "binary"
    std::string outputFormat;    // empty: the file's own format
};

// Reads the command line; false (and a usage message) when a value is
// missing or an option is unknown.
bool ParseDmxConversionArguments(int argc, const char* const* argv, DmxConversionRequest& out);

// Loads the input untyped and in place (the legacy and format updaters run
// on the way), saves it in the output encoding at the format's current
// version and removes the loaded file again. False when either side fails.
bool ConvertDmxFile(const DmxConversionRequest& request);

// The same from buffer to buffer (no file is written). A null output format
// keeps the file's own ("dmx" for a legacy header).
bool ConvertDmxBuffer(CUtlBuffer& input, const char* outputEncoding, const char* outputFormat, CUtlBuffer& output);

// Registers what a conversion needs: the element factories, the built-in
// encodings and the serializers system's importers and updaters.
void InstallDmxConversion();
