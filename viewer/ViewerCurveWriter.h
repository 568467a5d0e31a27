// Curve writers: what the channel walk writes under each channel line (keys or the default value).
#pragma once

#include "viewer/ViewerLineSink.h"
#include "viewer/ViewerLineText.h"

class KFCurve;
class KFCurveKey;

namespace viewer {

/// Writes the lines of one curve under a channel's line. Writers are small values made on the
/// stack for one walk; they hold the sink they write to.
class CurveWriter {
public:
    explicit CurveWriter(LineSink& sink) : m_sink(sink) {}
    virtual ~CurveWriter() = default;
    CurveWriter(const CurveWriter&) = delete;
    CurveWriter& operator=(const CurveWriter&) = delete;

    /// Appends the curve's lines under `channel`; nothing for an invalid channel line.
    virtual void Write(const KFCurve& curve, LineId channel) = 0;
    /// The same for a curve that holds `value` and no keys: one whose channels are not made yet.
    virtual void WriteValue(float value, LineId channel) = 0;

protected:
    LineSink& m_sink;
};

/// "Default Value: %f" with the curve's default value.
class CurveDefaultWriter final : public CurveWriter {
public:
    using CurveWriter::CurveWriter;
    void Write(const KFCurve& curve, LineId channel) override;
    void WriteValue(float value, LineId channel) override;
};

/// One line per key: its time, value, interpolation and, by interpolation, its constant or
/// tangent modes.
class CurveKeyWriter final : public CurveWriter {
public:
    using CurveWriter::CurveWriter;
    void Write(const KFCurve& curve, LineId channel) override;
    /// No keys: no lines.
    void WriteValue(float, LineId) override {}
};

/// The text of one key's line, as CurveKeyWriter writes it.
void AppendKeyLine(LineText& line, const KFCurveKey& key);

/// Positions of a key's modes in their name tables (0 is "?": no name applies).
int InterpolationIndex(unsigned int interpolation);
int ConstantModeIndex(unsigned int constantMode);
int TangentModeIndex(unsigned int tangentMode);
/// Weight and aux modes share one table; both sides set has no name and gives 0.
int TangentWeightIndex(unsigned int weightMode);
int TangentVelocityIndex(unsigned int auxMode);

}  // namespace viewer
