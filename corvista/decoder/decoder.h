// MPEG-2 video decoder (ISO/IEC 13818-2, main profile, 4:2:0): the bitstream ring, the
// headers, picture decoding and the three frame sets. Each Decoder is independent; several
// may run in one process, each on one thread at a time.
//
// Typical use (StreamDecoder in stream_decoder.h does exactly this):
//   WriteBitstream(...) as input arrives;
//   StartDecoding() until it returns Started;
//   then, while data is buffered: NextPicture(), DecodePicture(), show DisplayPlanes().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "corvista/decoder/cpu.h"

namespace corvista::mpeg2 {

// Why a part of the stream was not decoded. Errors inside a picture skip the rest of a slice
// (or of the picture) and are counted in DecodeStats; they never stop the decoder.
enum class DecodeError : uint32_t {
    None = 0,
    BadCoefficients = 1,      // undecodable coefficient code, or more than 64 coefficients
    BadMacroblockType = 2,
    BadBlockPattern = 3,
    BadAddressIncrement = 4,  // also a macroblock address outside the picture
    BadPredictionType = 5,    // reserved motion type, dual prime outside P pictures
    BadMotionCode = 11,
    BadFCode = 12,            // a macroblock needs an f_code that is 15 (unused)
    BadPicture = 13,          // picture header or coding extension unusable; picture skipped
    BadSequence = 14,         // sequence header unusable (size 0, too large, no extension)
    UnitOverrun = 15,         // a header, extension or slice ran into the next start code
    Underrun = 150,           // a parser read beyond the buffered data
};

struct SequenceInfo {
    int horizontal_size = 0;
    int vertical_size = 0;
    int aspect_ratio_code = 0;
    int frame_rate_code = 0;
    uint32_t bit_rate = 0;        // units of 400 bit/s
    int vbv_buffer_size = 112;    // units of 16,384 bits
    int profile_and_level = 0;
    bool progressive_sequence = false;
    int chroma_format = 0;        // 1 = 4:2:0, 2 = 4:2:2, 3 = 4:4:4
    bool low_delay = false;
    int video_format = 5;
    int display_horizontal_size = 0;  // 0 when no sequence display extension was seen
    int display_vertical_size = 0;
    bool has_sequence_extension = false;  // false for ISO/IEC 11172-2 (MPEG-1) streams
};

struct GopInfo {
    uint32_t time_code = 0;
    bool closed_gop = false;
    bool broken_link = false;
};

enum PictureStructure { kTopField = 1, kBottomField = 2, kFramePicture = 3 };
enum PictureType { kIPicture = 1, kPPicture = 2, kBPicture = 3 };

struct PictureInfo {
    int temporal_reference = 0;
    int coding_type = 0;          // PictureType
    int f_code[2][2] = {{15, 15}, {15, 15}};  // [forward/backward][horizontal/vertical]
    int intra_dc_precision = 0;   // 0..3 for 8..11 bits
    int picture_structure = kFramePicture;
    bool top_field_first = false;
    bool frame_pred_frame_dct = false;
    bool concealment_motion_vectors = false;
    bool q_scale_type = false;
    bool intra_vlc_format = false;
    bool alternate_scan = false;
    bool repeat_first_field = false;
    bool progressive_frame = false;
};

struct Geometry {
    int mb_columns = 0;
    int mb_rows = 0;        // of a frame; a field picture has half as many
    int coded_width = 0;    // mb_columns * 16, also the luma line stride
    int coded_height = 0;   // mb_rows * 16
};

// Three planes of a frame set; chroma planes are half the size in both directions.
struct Planes {
    const uint8_t* y = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    int width = 0;   // coded width
    int height = 0;  // coded height
    int y_stride = 0;
    int c_stride = 0;
};

enum class StartResult {
    Started,
    NoSequenceHeader,  // none in the buffered data (it was consumed by the search)
    NotFourTwoZero,    // refused: chroma format other than 4:2:0
    NotMpeg2,          // refused: ISO/IEC 11172-2 stream (no sequence extension)
    OutOfMemory,       // refused: frame buffers could not be allocated
};

// The user text for a refusal ("DVD Video Decoder" is the caption of its message box), or
// nullptr for results that are not refusals.
const char* RefusalMessage(StartResult r);
inline constexpr const char* kMessageCaption = "DVD Video Decoder";

enum class PictureSearch {
    Picture,      // a picture header was parsed; call DecodePicture()
    NoPicture,    // none in the buffered data
    NewSequence,  // a sequence header with another size or chroma format: call StartDecoding()
};

enum class DecodedUnit { Frame = 0, TopField = 1, BottomField = 2 };

// How often the decoded syntax used each coding tool (tests check that a stream exercises
// what it is meant to).
struct SyntaxCounts {
    uint64_t field_pictures = 0;
    uint64_t intra_vlc_pictures = 0;
    uint64_t alternate_scan_pictures = 0;
    uint64_t non_linear_quantiser_pictures = 0;
    uint64_t high_dc_precision_pictures = 0;  // intra_dc_precision above 8 bits
    uint64_t repeat_first_field_pictures = 0;
    uint64_t large_f_code_pictures = 0;       // an f_code of 4 or more in use
    uint64_t quant_matrix_extensions = 0;
    uint64_t loaded_matrices = 0;             // matrices loaded by sequence headers
    uint64_t mid_row_slices = 0;              // slices that do not start a macroblock row
    uint64_t address_escapes = 0;
    uint64_t skipped_macroblocks = 0;
    uint64_t intra_macroblocks = 0;
    uint64_t frame_prediction = 0;
    uint64_t field_prediction = 0;
    uint64_t prediction_16x8 = 0;
    uint64_t dual_prime = 0;
    uint64_t bidirectional = 0;
    uint64_t field_dct = 0;
    uint64_t concealment_vectors = 0;
    uint64_t coefficient_escapes = 0;
};

struct DecodeStats {
    uint64_t pictures = 0;           // decoded pictures (fields count one each)
    uint64_t skipped_pictures = 0;   // pictures not decoded because of BadPicture
    uint64_t errors = 0;             // every error, including the ones above
    DecodeError last_error = DecodeError::None;
    SyntaxCounts syntax;
};

// Called with the bytes of each user_data() after its start code, up to the next start-code
// prefix and at most Decoder::kMaxUserDataBytes (the rest of a longer unit is skipped). Without
// a hook, user data is skipped unread.
using UserDataHook = std::function<void(std::span<const uint8_t>)>;

class DecoderCore;

class Decoder {
public:
    static constexpr size_t kRingBytes = 512 * 1024;
    // Coded sizes beyond this count as a damaged sequence header (BadSequence, passed over).
    static constexpr int kMaxCodedSize = 4096;
    // The most user data one hook call gets: with its start code it fills a 128 KiB line-21
    // caption sample.
    static constexpr size_t kMaxUserDataBytes = 128 * 1024 - 4;

    // Probes the processor and takes the kernels of its class (or of `processor`).
    explicit Decoder(std::optional<ProcessorClass> processor = std::nullopt);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // --- Bitstream ring -------------------------------------------------------------------
    // Appends input; returns its stream offset (for StoreTimeStamp). While a start was
    // refused, input is discarded. Input that would overfill the ring drops what is buffered.
    uint64_t WriteBitstream(std::span<const uint8_t> data);
    // Enough is buffered to decode a picture: at least vbv_buffer_size (of the last sequence
    // header; 112 before any), and the next picture whole (and its second field, for a field
    // pair); or so much that one more 64 KiB write would not fit the ring.
    bool HasEnoughData() const;
    // At most 2,048 bytes are buffered: too little to be worth decoding before more arrives.
    bool IsBitstreamEmpty() const;
    size_t BufferedBytes() const;
    size_t RingRoom() const;
    void ResetBitstream();
    // Total bits consumed so far: a caller's loop that sees no change made no progress.
    uint64_t ConsumedBits() const;
    void StoreTimeStamp(uint64_t offset, int64_t start_time);
    // Start time of the input near the current read position, if one was stored.
    std::optional<int64_t> FindTimeStamp();

    // --- Picture decoding control ---------------------------------------------------------
    // Empties the ring and clears the error state (a discontinuity). Frame contents stay.
    void FlushDecoder();
    // Finds the next sequence header (or takes the one NextPicture() reported) and prepares
    // geometry and frame buffers. A refusal is remembered until ClearRefusal().
    StartResult StartDecoding();
    bool IsRefused() const;
    void ClearRefusal();
    PictureSearch NextPicture();
    // Decodes the picture whose header NextPicture() just parsed.
    DecodedUnit DecodePicture();
    // Passes over that picture instead: its slices are skipped, and the read position stands on
    // the next start code after them (where the next picture's headers and time stamp are).
    void SkipPicture();
    // False between the first and the second field of a field pair.
    bool IsPictureComplete() const;
    bool IsRepeatFirstFieldFrame() const;
    // The set to show after the last decoded picture: the B picture itself, or the previous
    // reference picture after an I or P picture.
    Planes DisplayPlanes() const;
    // The set the last picture was decoded into.
    Planes DecodeTargetPlanes() const;
    // The newest reference picture (shown last at the end of a stream).
    // Plane addresses stay valid until StartDecoding() starts a sequence of another size.
    Planes NewestReferencePlanes() const;

    int PictureCodingType() const;  // of the last parsed picture header
    const SequenceInfo& Sequence() const;
    const PictureInfo& Picture() const;
    const GopInfo& Gop() const;
    Geometry DecoderGeometry() const;
    const DecodeStats& Stats() const;
    void SetUserDataHook(UserDataHook hook);
    // The processor class whose kernels this decoder runs.
    ProcessorClass ActiveProcessorClass() const;

private:
    std::unique_ptr<DecoderCore> core_;
};

}  // namespace corvista::mpeg2
