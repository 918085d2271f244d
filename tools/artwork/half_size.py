#!/usr/bin/python3
"""Make the 1x pictures: every product picture at half its size, from the 2x file beside it.

    /usr/bin/python3 tools/artwork/half_size.py [SOURCE_DIR [DEST_DIR]]
    /usr/bin/python3 tools/artwork/half_size.py --check

Reads NAME.png from SOURCE_DIR (default resources/product) and writes NAME_1x.png into DEST_DIR
(default the same folder). The plug-in draws these on displays and GUI sizes where the 2x pictures
would be thrown away in part. The output depends only on the 2x file's pixels, so running it again
gives the same bytes; --check makes them again into a temporary folder and compares.

Size: each frame is halved on its own, width and frame height rounded up (159 -> 80, 109 -> 55),
so an odd size keeps its last column or row and the frames keep their layout: the 1x frame height
is exactly ceil(frame height / 2) and the picture holds the same number of frames. Halving is an
area average of the premultiplied colours (a 2 x 2 box for even sizes; for odd sizes the box covers
the source by fractions), so the 1x picture shows what the 2x one looks like drawn at half size."""
import filecmp
import os
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import artlib as A  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PRODUCT = os.path.join(ROOT, "resources", "product")

# name: (frames, palette colours or None, dither) - the same reduction as the 2x file had.
PICTURES = {
    "About": (1, 256, True),
    "Background": (1, 256, True),
    "BackgroundOff": (1, 256, True),
    "KnobCellsel": (3, None, False),
    "KnobEmphasis": (128, 256, False),
    "KnobGain": (128, 256, False),
    "KnobMakeUp": (128, 256, False),
    "KnobPeakReduction": (128, 256, False),
    "KnobVULevel": (3, None, False),
    "KnobWetDry": (128, 256, False),
    "PowerLED": (2, None, False),
    "SwitchCompressLimit": (2, None, False),
    "SwitchExtSC": (2, None, False),
    "SwitchPower": (2, None, False),
    "VUMeter": (128, 64, False),
}

SUFFIX = "_1x"


def half(n):
    return (n + 1) // 2


def _resize(channel, size):
    return np.asarray(Image.fromarray(channel, "F").resize(size, Image.BOX), dtype=np.float32)


def halve_frame(rgba):
    """rgba: float32 array (h, w, 4) in 0..255, straight alpha. Returns the halved frame."""
    h, w = rgba.shape[:2]
    size = (half(w), half(h))
    alpha = rgba[..., 3] / 255.0
    a = _resize(np.ascontiguousarray(rgba[..., 3]), size)
    colours = [_resize(np.ascontiguousarray(rgba[..., c] * alpha), size) for c in range(3)]
    cover = np.maximum(a / 255.0, 1e-6)
    out = np.dstack([c / cover for c in colours] + [a])
    out[a <= 0.0, :3] = 0.0
    return np.clip(np.floor(out + 0.5), 0, 255).astype(np.uint8)


def halve(img, frames):
    rgba = np.asarray(img.convert("RGBA"), dtype=np.float32)
    frame_height = rgba.shape[0] // frames
    halves = [halve_frame(rgba[k * frame_height:(k + 1) * frame_height]) for k in range(frames)]
    out = np.concatenate(halves, axis=0)
    if img.mode in ("RGBA", "LA") or (img.mode == "P" and "transparency" in img.info):
        return Image.fromarray(out, "RGBA")
    return Image.fromarray(np.ascontiguousarray(out[..., :3]), "RGB")


def make(source=PRODUCT, dest=None, names=None, log=print):
    dest = dest or source
    for name in names or sorted(PICTURES):
        frames, quantize, dither = PICTURES[name]
        with Image.open(os.path.join(source, name + ".png")) as img:
            img.load()
            small = halve(img, frames)
        A.save_png(small, os.path.join(dest, name + SUFFIX + ".png"), quantize=quantize, dither=dither)
        log("1x %s %d x %d" % (name, small.width, small.height))


def check(source=PRODUCT):
    """Makes every 1x picture again into a temporary folder; 0 when each equals the committed file
    byte for byte, 1 (listing the others) otherwise."""
    bad = []
    with tempfile.TemporaryDirectory() as tmp:
        make(source, tmp, log=lambda msg: None)
        for name in sorted(PICTURES):
            file = name + SUFFIX + ".png"
            committed = os.path.join(source, file)
            if not os.path.exists(committed) or not filecmp.cmp(committed, os.path.join(tmp, file), shallow=False):
                bad.append(file)
    for file in bad:
        print("differs from a new run: %s" % file)
    print("%d of %d 1x pictures regenerate byte for byte" % (len(PICTURES) - len(bad), len(PICTURES)))
    return 1 if bad else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        sys.exit(check())
    make(*(sys.argv[1:3]))
