# How far the pixels of one indicator (a check box's or radio button's box, cut out of a
# screenshot) stand out from the window colour `window` (r,g,b), by the WCAG 2 contrast ratio.
# Reads ImageMagick's pixel listing of the cut-out and prints
#   BEST STANDING EDGES
# BEST: the highest ratio of any pixel; STANDING: how many pixels stand out at least `need` to 1;
# EDGES: on how many of the four sides (the outermost rows and columns holding such pixels, each
# spanning at least half the cut-out) the box's edge is found.
#   awk -v window=42,46,50 -v need=3 -f pixel_listing.awk -f indicator_contrast.awk LISTING

NR == 1 {
    read_header($0)
    width = listing_width
    height = listing_height
    base = luminance(window)
    next
}

{
    colour = read_pixel($0)
    x = pixel_x
    y = pixel_y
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
