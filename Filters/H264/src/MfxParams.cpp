/*
 * Converts frame rates to fractions and back, and fills an encoder parameter block from a numbered
 * preset. Except for preset 3, ApplyEncoderPreset keeps just the frame info and codec, scales the
 * cropped area by the frame rate and sends the result through PresetBitrate to a
 * PiecewiseLinearTable, which yields the bitrate. A missing frame rate raises no error where it is
 * found: it travels on as 0 until the last check turns it into MFX_ERR_UNSUPPORTED.
 */
#include "H264/MfxParams.h"

#include <cmath>
#include <cstring>
#include <new>

PiecewiseLinearTable::~PiecewiseLinearTable()
{
    delete[] m_x;
    delete[] m_y;
}

void PiecewiseLinearTable::Add(double x, double y)
{
    // An x already present keeps its first y. Distinct x values also keep the division in At from
    // having a zero divisor.
    for (int i = 0; i < m_count; ++i)
        if (m_x[i] == x)
            return;
    if (m_count == m_capacity) {
        const int capacity = m_capacity + 20;
        double* xs = new double[capacity];
        double* ys = new double[capacity];
        for (int i = 0; i < m_count; ++i) {
            xs[i] = m_x[i];
            ys[i] = m_y[i];
        }
        delete[] m_x;
        delete[] m_y;
        m_x = xs;
        m_y = ys;
        m_capacity = capacity;
    }
    m_x[m_count] = x;
    m_y[m_count] = y;
    ++m_count;
}

// Points may be added in any order, since each call searches them all. Outside the table the line
// through the two nearest points is extended, so a result can be negative: with the points of
// ApplyEncoderPreset, x = 0 gives 225 - 258.3 = -33.3.
double PiecewiseLinearTable::At(double x) const
{
    if (m_count < 2)
        return 0;
    int lower = -1; // largest x not above x
    int upper = -1; // smallest x above x
    int lowest = 0, second = -1, highest = 0, secondHighest = -1;
    for (int i = 0; i < m_count; ++i) {
        if (m_x[i] <= x && (lower < 0 || m_x[i] > m_x[lower]))
            lower = i;
        if (m_x[i] > x && (upper < 0 || m_x[i] < m_x[upper]))
            upper = i;
        if (m_x[i] < m_x[lowest])
            lowest = i;
        if (m_x[i] > m_x[highest])
            highest = i;
    }
    // Needs the final lowest and highest, hence a second pass.
    for (int i = 0; i < m_count; ++i) {
        if (i != lowest && (second < 0 || m_x[i] < m_x[second]))
            second = i;
        if (i != highest && (secondHighest < 0 || m_x[i] > m_x[secondHighest]))
            secondHighest = i;
    }
    if (lower < 0) {
        lower = second;
        upper = lowest;
    } else if (upper < 0) {
        upper = secondHighest;
        lower = highest;
    }
    return (x - m_x[upper]) * (m_y[lower] - m_y[upper]) / (m_x[lower] - m_x[upper]) + m_y[upper];
}

double PresetBitrate(int preset, double x, const PiecewiseLinearTable& table)
{
    switch (preset) {
    case 0:
        return table.At(x) * 0.75;
    case 1:
        return table.At(x);
    case 2:
        return table.At(x) * 0.5;
    default:
        return 0;
    }
}

mfxStatus FrameRateToFraction(double rate, mfxU32* numerator, mfxU32* denominator)
{
    if (!numerator || !denominator)
        return MFX_ERR_NULL_PTR;
    const mfxU32 n = static_cast<mfxU32>(rate + 0.5);
    // Whole rates go first: 5 would also pass the test below (5000 against 5005) and become
    // 5000/1001.
    if (std::fabs(n - rate) < 0.0001) {
        *numerator = n;
        *denominator = 1;
        return MFX_ERR_NONE;
    }
    // 29.97 gives m = 30 and compares 30000 with 29999.97, so 30000/1001. 12.5 compares 13000 with
    // 12512.5 and falls through to 125000/10000.
    const mfxU32 m = static_cast<mfxU32>(rate * 1.001 + 0.5);
    if (std::fabs(m * 1000.0 - rate * 1001.0) < 10) {
        *numerator = m * 1000;
        *denominator = 1001;
        return MFX_ERR_NONE;
    }
    *numerator = static_cast<mfxU32>(rate * 10000 + 0.5);
    *denominator = 10000;
    return MFX_ERR_NONE;
}

double FractionToFrameRate(mfxU32 numerator, mfxU32 denominator)
{
    if (!numerator || !denominator)
        return 0;
    return double(numerator) / double(denominator);
}

mfxStatus ApplyEncoderPreset(mfxVideoParam* params, int preset)
{
    if (!params)
        return MFX_ERR_NULL_PTR;
    if (preset == 3)
        return MFX_ERR_NONE;
    const mfxFrameInfo info = params->mfx.FrameInfo;
    const mfxU32 codec = params->mfx.CodecId;
    // Clears the caller's other settings even when a later check returns MFX_ERR_UNSUPPORTED.
    std::memset(params, 0, sizeof(*params));
    params->mfx.FrameInfo = info;
    params->mfx.CodecId = codec;
    switch (preset) {
    case 0:
        params->mfx.TargetUsage = MFX_TARGETUSAGE_BALANCED;
        break;
    case 1:
        params->mfx.TargetUsage = MFX_TARGETUSAGE_BEST_QUALITY;
        break;
    case 2:
        params->mfx.TargetUsage = MFX_TARGETUSAGE_BEST_SPEED;
        break;
    default:
        return MFX_ERR_UNSUPPORTED;
    }
    mfxFrameInfo& f = params->mfx.FrameInfo;
    if (f.CropW == 0 || f.CropH == 0) {
        f.CropW = 720;
        f.CropH = 576;
    }
    PiecewiseLinearTable table;
    if (params->mfx.CodecId != MFX_CODEC_AVC)
        return MFX_ERR_UNSUPPORTED;
    table.Add(25344, 225);
    table.Add(101376, 1000);
    table.Add(414720, 4000);
    table.Add(2058240, 5000);
    params->mfx.CodecProfile = MFX_PROFILE_AVC_HIGH;
    f.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    // 352x288 at 25 fps gives 84480, between the first two points: 827.8, so 827 kbps for preset 1
    // and 620 for preset 0.
    const double x = double(f.CropW) * f.CropH * FractionToFrameRate(f.FrameRateExtN, f.FrameRateExtD) / 30;
    const double rate = PresetBitrate(preset, x, table);
    // The target fields hold 16 bits, so a larger rate is capped here instead of wrapping in the
    // cast.
    const mfxU32 kbps = rate <= 0 ? 0 : rate > 0xFFFF ? 0xFFFF : static_cast<mfxU32>(rate);
    params->mfx.TargetKbps = params->mfx.MaxKbps = static_cast<mfxU16>(kbps);
    return kbps == 0 ? MFX_ERR_UNSUPPORTED : MFX_ERR_NONE;
}
