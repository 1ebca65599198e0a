#include "tools/artwork/ArtworkPainter.h"

#include "tools/artwork/ArtworkCaptions.h"

#include <cmath>

namespace Vantor::Artwork
{
    namespace
    {
        using juce::Colour;
        using juce::Graphics;
        using juce::Rectangle;

        constexpr float pi = juce::MathConstants<float>::pi;

        juce::Font fontOf (const juce::Typeface::Ptr& face, float height)
        {
            return juce::Font (face).withHeight (height);
        }

        float proportionOf (int frame, int numFrames)
        {
            return numFrames > 1 ? static_cast<float> (frame) / static_cast<float> (numFrames - 1) : 0.0f;
        }

        //==========================================================================================
        // Probe style.

        /** A one-pixel ring of alternating black and white at the frame's edge: any resampling of
            the frame blends it into grey, so a test can tell a frame drawn pixel for pixel from a
            rescaled one. */
        void drawCheckerRing (juce::Image& image, int y0, int w, int h)
        {
            juce::Image::BitmapData pixels (image, 0, y0, w, h, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                        pixels.setPixelColour (x, y, ((x + y) & 1) != 0 ? juce::Colours::white : juce::Colours::black);
        }

        void drawProbeFrame (juce::Image& image, int entryIndex, int frame, const juce::Typeface::Ptr& face)
        {
            const Entry& entry = entries[static_cast<std::size_t> (entryIndex)];
            const int w = entry.frameWidth, h = entry.frameHeight, y0 = frame * h;
            const Colour colour (probeColour (entryIndex, frame));

            {
                Graphics g (image);
                g.reduceClipRegion (0, y0, w, h);
                g.setColour (colour);

                if (entry.recipe == Recipe::tunerMarks)
                {
                    // Upper layer over the note names: only a coded border, the middle stays clear.
                    const Rectangle<int> outer (0, y0, w, h);
                    g.excludeClipRegion (outer.reduced (probeBorder));
                    g.fillRect (outer);
                }
                else
                {
                    g.fillRect (0, y0, w, h);
                }
            }

            // The index, small, for people looking at the strip; kept clear of the centre pixel.
            if (w >= 40 && h >= 40 && entry.recipe != Recipe::tunerMarks)
            {
                Graphics g (image);
                g.setColour (colour.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white);
                g.setFont (fontOf (face, 9.0f));
                g.drawText (juce::String (entryIndex) + ":" + juce::String (frame),
                            Rectangle<int> (3, y0 + 3, w / 2 - 3, 10), juce::Justification::topLeft, false);
            }

            drawCheckerRing (image, y0, w, h);
        }

        //==========================================================================================
        // Production style.

        //==========================================================================================
        // Captions, outlines and click areas of the backgrounds (ArtworkCaptions.h).

        void drawText (Graphics& g, std::string_view text, Rectangle<float> box, float height, const juce::Typeface::Ptr& face)
        {
            g.setColour (Colour (Captions::textColour));
            g.setFont (fontOf (face, height));
            g.drawText (juce::String (text.data(), text.size()), box, juce::Justification::centred, false);
        }

        /** A click area with no artwork of its own: a push pad, or the pedals page's two pedals. */
        void drawPad (Graphics& g, const Captions::Pad& pad)
        {
            const auto area = Captions::boundsOf (pad.centre, pad.size);

            if (pad.style == Captions::PadStyle::pushPad)
            {
                g.setColour (juce::Colours::black.withAlpha (0.45f));
                g.fillRoundedRectangle (area.reduced (1.0f), 4.0f);
                g.setColour (Colour (Captions::textColour).withAlpha (0.7f));
                g.drawRoundedRectangle (area.reduced (1.5f), 4.0f, 1.2f);
                g.fillEllipse (area.withSizeKeepingCentre (6.0f, 6.0f));
                return;
            }

            if (pad.style == Captions::PadStyle::faderSlot)
            {
                // A dark slot down the middle of the travel, with a tick every tenth.
                const auto slot = area.withSizeKeepingCentre (6.0f, area.getHeight() - 16.0f);
                g.setColour (Colour (0xff0c0d0f));
                g.fillRoundedRectangle (slot, 3.0f);
                g.setColour (juce::Colours::white.withAlpha (0.12f));
                g.drawRoundedRectangle (slot, 3.0f, 1.0f);
                g.setColour (juce::Colours::white.withAlpha (0.35f));
                for (int i = 0; i <= 10; ++i)
                {
                    const float y = slot.getY() + 4.0f + (slot.getHeight() - 8.0f) * static_cast<float> (i) / 10.0f;
                    const float half = i % 5 == 0 ? 12.0f : 8.0f;
                    g.drawHorizontalLine (static_cast<int> (y), slot.getCentreX() - half, slot.getCentreX() - 5.0f);
                    g.drawHorizontalLine (static_cast<int> (y), slot.getCentreX() + 5.0f, slot.getCentreX() + half);
                }
                return;
            }

            // The pedals page: its two pedals side by side, each with knobs and a footswitch.
            g.setColour (juce::Colours::black.withAlpha (0.3f));
            g.fillRoundedRectangle (area.reduced (1.0f), 6.0f);
            g.setColour (Colour (Captions::outlineColour));
            g.drawRoundedRectangle (area.reduced (1.5f), 6.0f, 1.2f);

            const Colour bodies[] { Colour (0xff2d8a3e), Colour (0xff8a3a2a) };
            auto inner = area.reduced (14.0f, 8.0f);
            const float w = (inner.getWidth() - 10.0f) / 2.0f;

            for (int i = 0; i < 2; ++i)
            {
                const auto body = inner.removeFromLeft (w);
                inner.removeFromLeft (10.0f);
                g.setColour (bodies[i]);
                g.fillRoundedRectangle (body, 4.0f);
                g.setColour (juce::Colours::black.withAlpha (0.6f));
                g.drawRoundedRectangle (body, 4.0f, 1.0f);

                g.setColour (Colour (0xffe0e0e0));
                for (int k = 0; k < 3; ++k)
                {
                    const float x = body.getX() + body.getWidth() * (0.22f + 0.28f * static_cast<float> (k));
                    g.fillEllipse (x - 3.5f, body.getY() + 8.0f, 7.0f, 7.0f);
                }
                g.setColour (Colour (0xffb8b8b8));
                g.fillEllipse (body.getCentreX() - 7.0f, body.getBottom() - 20.0f, 14.0f, 14.0f);
            }
        }

        void drawCaptions (Graphics& g, const Captions::Page& page, const juce::Typeface::Ptr& face)
        {
            for (const auto& pad : page.pads)
                drawPad (g, pad);

            for (const auto& group : page.groups)
            {
                const auto outline = Captions::outlineOf (page, group, face);
                const auto name = Captions::nameBounds (page, group, face);
                {
                    Graphics::ScopedSaveState state (g);
                    g.excludeClipRegion (name.toNearestInt().expanded (2, 0));
                    g.setColour (Colour (Captions::outlineColour));
                    g.drawRoundedRectangle (outline, 6.0f, 1.2f);
                }
                drawText (g, group.name, name, group.height, face);
            }

            for (const auto& caption : page.captions)
                if (! caption.text.empty())
                    drawText (g, caption.text, Captions::textBounds (caption, face), caption.height, face);
        }

        void drawBackground (Graphics& g, const Entry& e, Rectangle<float> r, const juce::Typeface::Ptr& face)
        {
            const Colour base (e.colour);
            g.setGradientFill (juce::ColourGradient (base.brighter (0.25f), 0.0f, r.getY(),
                                                     base.darker (0.6f), 0.0f, r.getBottom(), false));
            g.fillRect (r);

            // Brushed-metal streaks.
            for (float y = r.getY() + 1.0f; y < r.getBottom(); y += 3.0f)
            {
                g.setColour (juce::Colours::white.withAlpha (0.025f));
                g.drawHorizontalLine (static_cast<int> (y), r.getX(), r.getRight());
            }

            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.drawRect (r, 2.0f);
            g.setColour (juce::Colours::white.withAlpha (0.12f));
            g.drawRect (r.reduced (3.0f), 1.0f);

            // Screws in the corners.
            for (auto corner : { r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight() })
            {
                const auto c = corner + juce::Point<float> (corner.x < r.getCentreX() ? 12.0f : -12.0f,
                                                            corner.y < r.getCentreY() ? 12.0f : -12.0f);
                g.setColour (juce::Colour (0xff9a9a9a));
                g.fillEllipse (c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f);
                g.setColour (juce::Colour (0xff3a3a3a));
                g.drawLine (c.x - 3.5f, c.y, c.x + 3.5f, c.y, 1.5f);
            }

            const Captions::Page* const page = Captions::pageFor (e.name);
            const auto titleOrigin = page != nullptr ? page->titleOrigin : Captions::Spot { 24, 14 };

            if (e.caption.size() > 0)
            {
                g.setColour (juce::Colours::white.withAlpha (0.35f));
                g.setFont (fontOf (face, Captions::titleHeight));
                g.drawText (juce::String (e.caption.data(), e.caption.size()),
                            r.withTrimmedLeft (static_cast<float> (titleOrigin.x)).withTrimmedTop (static_cast<float> (titleOrigin.y))
                                .withTrimmedRight (24.0f).removeFromTop (28.0f),
                            juce::Justification::centredLeft, false);
            }

            if (page != nullptr)
                drawCaptions (g, *page, face);
        }

        void drawPicture (Graphics& g, const Entry& e, Rectangle<float> r, const juce::Typeface::Ptr& face)
        {
            const Colour base (e.colour);
            auto body = r.reduced (4.0f);
            g.setColour (base);
            g.fillRoundedRectangle (body, 6.0f);
            g.setColour (base.darker (0.7f));
            g.fillRoundedRectangle (body.reduced (body.getWidth() * 0.1f, body.getHeight() * 0.3f).withTrimmedTop (body.getHeight() * 0.1f), 3.0f);
            g.setColour (juce::Colour (0xffd8c8a0));
            g.setFont (fontOf (face, r.getHeight() * 0.22f));
            g.drawText (juce::String (e.caption.data(), e.caption.size()), body.removeFromTop (body.getHeight() * 0.3f),
                        juce::Justification::centred, false);
            g.setColour (juce::Colours::black);
            g.drawRoundedRectangle (r.reduced (4.0f), 6.0f, 2.0f);
        }

        void drawKnob (Graphics& g, const Entry& e, Rectangle<float> r, float proportion)
        {
            const Colour base (e.colour);
            const auto c = r.getCentre();
            const float radius = r.getWidth() * 0.5f - 2.0f;
            const float start = -0.75f * pi, end = 0.75f * pi;

            // Scale ticks around the knob.
            g.setColour (juce::Colours::white.withAlpha (0.7f));
            for (int i = 0; i <= 10; ++i)
            {
                const float a = start + (end - start) * static_cast<float> (i) / 10.0f;
                const auto p0 = c.getPointOnCircumference (radius * 0.86f, a);
                const auto p1 = c.getPointOnCircumference (radius, a);
                g.drawLine ({ p0, p1 }, 1.5f);
            }

            const float body = radius * 0.78f;
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.fillEllipse (c.x - body + 1.5f, c.y - body + 2.5f, 2.0f * body, 2.0f * body);
            g.setGradientFill (juce::ColourGradient (base.brighter (0.4f), c.x - body * 0.5f, c.y - body * 0.6f,
                                                     base.darker (0.5f), c.x + body, c.y + body, true));
            g.fillEllipse (c.x - body, c.y - body, 2.0f * body, 2.0f * body);
            g.setColour (base.darker (0.8f));
            g.drawEllipse (c.x - body, c.y - body, 2.0f * body, 2.0f * body, 1.5f);

            const float angle = start + (end - start) * proportion;
            g.setColour (base.getPerceivedBrightness() > 0.5f ? juce::Colour (0xff202020) : juce::Colour (0xfff0f0f0));
            g.drawLine ({ c.getPointOnCircumference (body * 0.25f, angle), c.getPointOnCircumference (body * 0.92f, angle) },
                        std::max (2.0f, radius * 0.09f));
        }

        void drawSelector (Graphics& g, const Entry& e, Rectangle<float> r, int frame)
        {
            const Colour base (e.colour);
            const auto c = r.getCentre();
            const float radius = r.getWidth() * 0.5f - 2.0f;
            const float angle = -pi / 3.0f + static_cast<float> (frame) * pi / 3.0f;

            g.setColour (juce::Colours::white.withAlpha (0.7f));
            for (int i = 0; i < 3; ++i)
            {
                const float a = -pi / 3.0f + static_cast<float> (i) * pi / 3.0f;
                const auto p = c.getPointOnCircumference (radius * 0.92f, a);
                g.fillEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
            }

            juce::Path head;
            head.addRoundedRectangle (-radius * 0.16f, -radius * 0.78f, radius * 0.32f, radius * 1.2f, radius * 0.12f);
            head.addEllipse (-radius * 0.42f, -radius * 0.42f, radius * 0.84f, radius * 0.84f);
            head.applyTransform (juce::AffineTransform::rotation (angle).translated (c));
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.fillPath (head, juce::AffineTransform::translation (1.5f, 2.5f));
            g.setColour (base);
            g.fillPath (head);
            g.setColour (base.brighter (0.6f));
            g.strokePath (head, juce::PathStrokeType (1.2f));
        }

        void drawMicrophone (Graphics& g, const Entry& e, Rectangle<float> r, float proportion)
        {
            // From the side (frame 0) to straight on (the last frame): the grille turns to face us.
            const Colour base (e.colour);
            const auto c = r.getCentre();
            const float headWidth = r.getWidth() * (0.35f + 0.5f * proportion);
            g.setColour (base.darker (0.5f));
            g.fillRoundedRectangle (c.x - r.getWidth() * 0.14f, c.y, r.getWidth() * 0.28f, r.getHeight() * 0.45f, 3.0f);
            g.setColour (base);
            g.fillEllipse (c.x - headWidth * 0.5f, r.getY() + 4.0f, headWidth, r.getWidth() * 0.85f);
            g.setColour (base.darker (0.7f));
            for (float x = c.x - headWidth * 0.35f; x <= c.x + headWidth * 0.35f; x += 3.0f)
                g.drawVerticalLine (static_cast<int> (x), r.getY() + 10.0f, r.getY() + r.getWidth() * 0.75f);
        }

        void drawButton (Graphics& g, const Entry& e, Rectangle<float> r, bool lit, const juce::Typeface::Ptr& face)
        {
            const Colour base (e.colour);
            auto body = r.reduced (r.getWidth() * 0.06f, r.getHeight() * 0.08f);
            const float corner = std::min (body.getWidth(), body.getHeight()) * 0.18f;
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.fillRoundedRectangle (body.translated (1.0f, 2.0f), corner);
            g.setGradientFill (juce::ColourGradient (juce::Colour (lit ? 0xff505458 : 0xff3a3d40), 0.0f, body.getY(),
                                                     juce::Colour (lit ? 0xff303336 : 0xff1e2022), 0.0f, body.getBottom(), false));
            g.fillRoundedRectangle (body, corner);
            g.setColour (lit ? base : base.withMultipliedBrightness (0.35f));
            g.drawRoundedRectangle (body.reduced (1.0f), corner, 2.0f);
            g.setColour (lit ? base.brighter (0.5f) : juce::Colour (0xff9a9a9a));
            g.setFont (fontOf (face, std::min (body.getHeight() * 0.42f, 22.0f)));
            g.drawFittedText (juce::String (e.caption.data(), e.caption.size()), body.reduced (body.getWidth() * 0.1f, 0.0f).toNearestInt(),
                              juce::Justification::centred, 1, 0.5f);
        }

        void drawFootswitch (Graphics& g, const Entry& e, Rectangle<float> r, bool pressed)
        {
            const Colour base (e.colour);
            const auto c = r.getCentre();
            const float nut = r.getWidth() * 0.42f;
            juce::Path hexagon;
            hexagon.addPolygon (c, 6, nut, pi / 6.0f);
            g.setColour (base.darker (0.3f));
            g.fillPath (hexagon);
            g.setColour (base.darker (0.8f));
            g.strokePath (hexagon, juce::PathStrokeType (1.5f));

            const float cap = r.getWidth() * (pressed ? 0.24f : 0.28f);
            g.setGradientFill (juce::ColourGradient (base.brighter (pressed ? 0.0f : 0.5f), c.x - cap, c.y - cap,
                                                     base.darker (pressed ? 0.6f : 0.3f), c.x + cap, c.y + cap, false));
            g.fillEllipse (c.x - cap, c.y - cap, 2.0f * cap, 2.0f * cap);
            g.setColour (base.darker (0.9f));
            g.drawEllipse (c.x - cap, c.y - cap, 2.0f * cap, 2.0f * cap, 1.2f);
        }

        void drawLamp (Graphics& g, const Entry& e, Rectangle<float> r, bool lit)
        {
            const Colour base (e.colour);
            const auto c = r.getCentre();
            const float radius = r.getWidth() * 0.5f;

            if (lit)
            {
                g.setGradientFill (juce::ColourGradient (base.withAlpha (0.6f), c.x, c.y, base.withAlpha (0.0f), c.x + radius, c.y, true));
                g.fillEllipse (r);
            }

            const float lens = radius * 0.6f;
            g.setColour (juce::Colour (0xff202020));
            g.fillEllipse (c.x - lens - 1.5f, c.y - lens - 1.5f, 2.0f * lens + 3.0f, 2.0f * lens + 3.0f);
            g.setGradientFill (juce::ColourGradient (lit ? base.brighter (0.8f) : base.withMultipliedBrightness (0.3f), c.x - lens * 0.3f, c.y - lens * 0.3f,
                                                     lit ? base : base.withMultipliedBrightness (0.15f), c.x + lens, c.y + lens, true));
            g.fillEllipse (c.x - lens, c.y - lens, 2.0f * lens, 2.0f * lens);
        }

        void drawLever (Graphics& g, const Entry& e, Rectangle<float> r, bool down)
        {
            const Colour base (e.colour);
            const auto c = r.getCentre();
            const float w = r.getWidth();
            g.setColour (base.darker (0.5f));
            g.fillEllipse (c.x - w * 0.3f, c.y - w * 0.3f, w * 0.6f, w * 0.6f);

            const float length = r.getHeight() * 0.42f;
            const float tip = down ? c.y + length : c.y - length;
            g.setColour (base);
            g.drawLine (c.x, c.y, c.x, tip, w * 0.22f);
            g.setColour (base.brighter (0.4f));
            g.fillEllipse (c.x - w * 0.2f, tip - w * 0.2f, w * 0.4f, w * 0.4f);
        }

        void drawPlate (Graphics& g, const Entry& e, Rectangle<float> r, bool lit, const juce::Typeface::Ptr& face)
        {
            const Colour base (e.colour);
            auto body = r.reduced (2.0f);
            g.setColour (juce::Colour (0xff181818));
            g.fillRoundedRectangle (body, 4.0f);
            g.setColour (lit ? base : base.withMultipliedBrightness (0.3f));
            g.drawRoundedRectangle (body.reduced (1.0f), 4.0f, 1.5f);
            g.setFont (fontOf (face, body.getHeight() * 0.6f));
            g.drawText (juce::String (e.caption.data(), e.caption.size()), body, juce::Justification::centred, false);
        }

        void drawSegmentMeter (Graphics& g, const Entry& e, Rectangle<float> r, int litSegments)
        {
            constexpr int numSegments = 11;
            const float pitch = r.getHeight() / static_cast<float> (numSegments);
            g.setColour (juce::Colour (0xff101010));
            g.fillRect (r);

            for (int i = 0; i < numSegments; ++i)
            {
                const Colour on = i >= 10 ? Colour (0xffff3020) : i >= 8 ? Colour (0xffffd020) : Colour (e.colour);
                const float y = r.getBottom() - pitch * static_cast<float> (i + 1);
                g.setColour (i < litSegments ? on : on.withMultipliedBrightness (0.2f));
                g.fillRect (r.getX() + 2.0f, y + 1.0f, r.getWidth() - 4.0f, pitch - 2.0f);
            }
        }

        void drawNeedleMeter (Graphics& g, const Entry& e, Rectangle<float> r, float proportion)
        {
            const auto pivot = juce::Point<float> (r.getCentreX(), r.getBottom() - 2.0f);
            const float radius = r.getHeight() - 6.0f;
            g.setColour (juce::Colour (0xff101010));
            g.fillRoundedRectangle (r, 4.0f);

            juce::Path scale;
            scale.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, -pi / 3.0f, pi / 3.0f, true);
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            g.strokePath (scale, juce::PathStrokeType (1.5f));
            g.setColour (juce::Colour (0xff30e040));
            g.drawLine ({ pivot.getPointOnCircumference (radius - 4.0f, 0.0f), pivot.getPointOnCircumference (radius + 2.0f, 0.0f) }, 2.0f);

            const float angle = -pi / 3.0f + 2.0f * pi / 3.0f * proportion;
            g.setColour (Colour (e.colour));
            g.drawLine ({ pivot, pivot.getPointOnCircumference (radius, angle) }, 2.0f);
        }

        void drawTunerMarks (Graphics& g, const Entry& e, Rectangle<float> r, int frame)
        {
            // Ten marks around the note; frame k lights those within k of the top. The last frame,
            // every mark lit, is the flat edge. The middle stays clear for the note under it.
            const auto c = r.getCentre();
            const float outer = r.getWidth() * 0.5f - 1.0f, inner = outer - static_cast<float> (probeBorder);

            for (int i = 0; i < 10; ++i)
            {
                const float a = 2.0f * pi * static_cast<float> (i) / 10.0f;
                const int distance = std::min (i, 10 - i);
                g.setColour (distance * 2 <= frame ? Colour (e.colour) : Colour (e.colour).withMultipliedBrightness (0.25f));
                g.drawLine ({ c.getPointOnCircumference (inner, a), c.getPointOnCircumference (outer, a) }, 2.5f);
            }
        }

        void drawNote (Graphics& g, const Entry& e, Rectangle<float> r, const juce::Typeface::Ptr& face)
        {
            g.setColour (Colour (e.colour));
            g.setFont (fontOf (face, r.getHeight() * 0.8f));
            g.drawText (juce::String (e.caption.data(), e.caption.size()), r, juce::Justification::centred, false);
        }

        void drawFaderHead (Graphics& g, const Entry& e, Rectangle<float> r)
        {
            const Colour base (e.colour);
            g.setGradientFill (juce::ColourGradient (base.brighter (0.3f), 0.0f, r.getY(), base.darker (0.5f), 0.0f, r.getBottom(), false));
            g.fillRoundedRectangle (r.reduced (1.0f), 3.0f);
            g.setColour (juce::Colour (0xff202020));
            g.drawHorizontalLine (static_cast<int> (r.getCentreY()), r.getX() + 4.0f, r.getRight() - 4.0f);
        }

        void drawPointer (Graphics& g, const Entry& e, Rectangle<float> r)
        {
            const Colour base (e.colour);
            const auto c = r.getCentre();
            const float radius = r.getWidth() * 0.18f;
            g.setColour (base.withAlpha (0.25f));
            g.fillEllipse (c.x - radius * 2.0f, c.y - radius * 2.0f, radius * 4.0f, radius * 4.0f);
            g.setColour (base);
            g.drawEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f, 2.0f);
            g.drawLine (c.x - radius * 2.0f, c.y, c.x + radius * 2.0f, c.y, 1.0f);
            g.drawLine (c.x, c.y - radius * 2.0f, c.x, c.y + radius * 2.0f, 1.0f);
        }

        void drawProductionFrame (juce::Image& image, int entryIndex, int frame, const juce::Typeface::Ptr& face)
        {
            const Entry& e = entries[static_cast<std::size_t> (entryIndex)];
            const Rectangle<int> area (0, frame * e.frameHeight, e.frameWidth, e.frameHeight);
            const auto r = area.toFloat();
            const float proportion = proportionOf (frame, e.numFrames);
            const bool lit = frame == e.litFrame;
            const bool second = frame == 1;

            Graphics g (image);
            g.reduceClipRegion (area);

            switch (e.recipe)
            {
                case Recipe::background:   drawBackground (g, e, r, face); break;
                case Recipe::picture:      drawPicture (g, e, r, face); break;
                case Recipe::knob:         drawKnob (g, e, r, proportion); break;
                case Recipe::selector:     drawSelector (g, e, r, frame); break;
                case Recipe::microphone:   drawMicrophone (g, e, r, proportion); break;
                case Recipe::button:       drawButton (g, e, r, lit, face); break;
                case Recipe::footswitch:   drawFootswitch (g, e, r, lit); break;
                case Recipe::lamp:         drawLamp (g, e, r, lit); break;
                case Recipe::lever:        drawLever (g, e, r, second); break;
                case Recipe::plate:        drawPlate (g, e, r, lit, face); break;
                case Recipe::segmentMeter: drawSegmentMeter (g, e, r, frame * 11 / (e.numFrames - 1)); break;
                case Recipe::needleMeter:  drawNeedleMeter (g, e, r, proportion); break;
                case Recipe::tunerMarks:   drawTunerMarks (g, e, r, frame); break;
                case Recipe::note:         drawNote (g, e, r, face); break;
                case Recipe::faderHead:    drawFaderHead (g, e, r); break;
                case Recipe::pointer:      drawPointer (g, e, r); break;
            }
        }
    }

    juce::Image drawStrip (int entryIndex, Style style, const juce::Typeface::Ptr& face)
    {
        const Entry& e = entries[static_cast<std::size_t> (entryIndex)];
        juce::Image strip (juce::Image::ARGB, e.frameWidth, e.getStripHeight(), true, juce::SoftwareImageType());

        for (int frame = 0; frame < e.numFrames; ++frame)
        {
            if (style == Style::probe)
                drawProbeFrame (strip, entryIndex, frame, face);
            else
                drawProductionFrame (strip, entryIndex, frame, face);
        }

        return strip;
    }

    juce::String describeArchive (Style style)
    {
        return juce::String ("Resource archive of the plug-in's editor (")
             + (style == Style::probe ? "probe artwork for tests" : "production artwork")
             + ").\n\nEvery image is drawn by tools/artwork/ArtworkGenerator from the table in "
               "tools/artwork/ArtworkManifest.h; do not edit the images, change the table or the "
               "painter and remake the archive:\n\n"
               "    cmake --build build --target vantor_artwork\n\n"
               "or by hand:\n\n    vantor_artwork_generator "
             + (style == Style::probe ? "probe" : "production")
             + " <archive file>\n\nThe same sources give the same bytes.\n";
    }

    juce::MemoryBlock buildArchive (Style style, const juce::Typeface::Ptr& face)
    {
        // Local fields fixed, so the stored DOS time is the same in every time zone.
        const juce::Time entryTime (2026, 0, 1, 12, 0, 0, 0, true);
        juce::ZipFile::Builder builder;
        juce::PNGImageFormat png;

        for (int i = 0; i < static_cast<int> (entries.size()); ++i)
        {
            auto bytes = std::make_unique<juce::MemoryOutputStream>();
            png.writeImageToStream (drawStrip (i, style, face), *bytes);
            const auto& name = entries[static_cast<std::size_t> (i)].name;
            builder.addEntry (new juce::MemoryInputStream (bytes->getMemoryBlock(), true), 9,
                              juce::String (name.data(), name.size()), entryTime);
        }

        const juce::String text = describeArchive (style);
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9,
                          "README.txt", entryTime);

        juce::MemoryOutputStream archive;
        builder.writeToStream (archive, nullptr);
        return archive.getMemoryBlock();
    }
}
