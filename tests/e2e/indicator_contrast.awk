# How far the pixels of one indicator (a check box's or radio button's box, cut out of a
# screenshot) stand out from the window colour `window` (r,g,b), by the WCAG 2 contrast ratio.
# Reads ImageMagick's pixel listing of the cut-out and prints
#   BEST STANDING EDGES
# BEST: the highest ratio of any pixel; STANDING: how many pixels stand out at least `need` to 1;
# EDGES: on how many of the four sides (the outermost rows and columns holding such pixels, each
# spanning at least half the cut-out) the box's edge is found.
#   awk -v window=42,46,50 -v need=3 -f indicator_contrast.awk LISTING

function linear(c) {
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4
}
function luminance(colour, c) {
    split(colour, c, ",")
    return 0.2126 * linear(c[1] / 255) + 0.7152 * linear(c[2] / 255) + 0.0722 * linear(c[3] / 255)
}
function ratio(a, b) {
    return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05)
}

NR == 1 {
    split($0, header, /[:,]/)
    width = header[2] + 0
    height = header[3] + 0
    scale = header[4] / 255
    base = luminance(window)
    next
}

{
    split($1, at, /[,:]/)
    x = at[1] + 0
    y = at[2] + 0
    match($0, /\([0-9.,]+\)/)
    split(substr($0, RSTART + 1, RLENGTH - 2), channel, ",")
    colour = sprintf("%d,%d,%d", channel[1] / scale + 0.5, channel[2] / scale + 0.5,
                     channel[3] / scale + 0.5)
    contrast = ratio(luminance(colour), base)
    if (contrast > best) best = contrast
    if (contrast >= need) {
        standing++
        row[y]++
        column[x]++
    }
}

END {
    edges = 0
    # The first and last rows and columns that hold a long run of standing pixels.
    for (y = 0; y < height; y++) if (row[y] >= width / 2) { edges++; break }
    for (y = height - 1; y >= 0; y--) if (row[y] >= width / 2) { edges++; break }
    for (x = 0; x < width; x++) if (column[x] >= height / 2) { edges++; break }
    for (x = width - 1; x >= 0; x--) if (column[x] >= height / 2) { edges++; break }
    printf "%.2f %d %d\n", best, standing, edges
}
