#pragma once
// Encoder parameter routines: the default-bitrate curve, the preset rule and frame-rate fractions.
#include <MediaSdk/MediaSdk.h>

// Points (x, y) joined by straight lines; the end segments extend beyond the outer points.
class PiecewiseLinearTable
{
public:
    PiecewiseLinearTable() = default;
    ~PiecewiseLinearTable();
    // A point whose x is present already is ignored.
    void Add(double x, double y);
    // 0 with fewer than two points.
    double At(double x) const;
    int Count() const { return m_count; }

private:
    double* m_x = nullptr;
    double* m_y = nullptr;
    int m_count = 0;
    int m_capacity = 0;

    PiecewiseLinearTable(const PiecewiseLinearTable&) = delete;
    PiecewiseLinearTable& operator=(const PiecewiseLinearTable&) = delete;
};

// Presets: 0 balanced, 1 best quality, 2 best speed, 3 none.
double PresetBitrate(int preset, double x, const PiecewiseLinearTable& table);
mfxStatus FrameRateToFraction(double rate, mfxU32* numerator, mfxU32* denominator);
double FractionToFrameRate(mfxU32 numerator, mfxU32 denominator);
// Replaces the parameters, frame description and codec aside, with those of the preset.
mfxStatus ApplyEncoderPreset(mfxVideoParam* params, int preset);
