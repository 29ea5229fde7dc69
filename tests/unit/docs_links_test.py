#!/usr/bin/python3
"""Check that datecolor's pages lead where they say.

Usage: tests/unit/docs_links_test.py TREE

Reads README.md, CONTRIBUTING.md and docs/*.md of the source tree TREE and
reports, one line each, and exits 1 on:
- a relative link, or image, whose file is not in the tree, or whose
  #anchor is not a heading of the page it leads to;
- a path of the tree named in backticks that is not there. In inline code,
  that is each word whose first folder is one of the tree's source folders,
  each word without a folder that ends in .sh or .md (a file at the top of
  the tree) and each packages-*.txt; in code blocks, each word that ends in
  .sh (a script a command runs). A word with * must match some file.
Build folders, installed paths and placeholders are none of these, so the
check needs nothing but the sources, as in the Debian package's build.
"""

import glob
import os
import re
import sys

SOURCE_FOLDERS = {"bench", "cmake", "debian", "docs", "packaging", "scripts",
                  "src", "tests", "tools"}
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
CODE_SPAN = re.compile(r"`([^`]+)`")
FENCE = re.compile(r"^\s*```")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def pages(tree):
    """The Markdown pages of the tree, relative to its top, in name order."""
    found = ["README.md", "CONTRIBUTING.md"]
    found += sorted(os.path.relpath(p, tree)
                    for p in glob.glob(os.path.join(tree, "docs", "*.md")))
    return found


def split_page(text):
    """The page's lines outside code blocks and the words inside them."""
    prose, block_words, in_block = [], [], False
    for line in text.splitlines():
        if FENCE.match(line):
            in_block = not in_block
        elif in_block:
            block_words += line.split()
        else:
            prose.append(line)
    return prose, block_words


def slug(heading):
    """The anchor a heading gets: GitHub's rule, without the backticks."""
    text = heading.replace("`", "").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    """Every anchor the headings of the Markdown file at path give."""
    with open(path, encoding="utf-8") as f:
        prose, _ = split_page(f.read())
    seen, found = {}, set()
    for line in prose:
        match = HEADING.match(line)
        if match:
            base = slug(match.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def link_faults(tree, page, prose):
    """Lines for the page's links that lead nowhere."""
    faults = []
    here = os.path.dirname(os.path.join(tree, page))
    for line in prose:
        for target in LINK.findall(CODE_SPAN.sub("", line)):
            if SCHEME.match(target):
                continue
            path, _, anchor = target.partition("#")
            full = os.path.normpath(os.path.join(here, path)) if path else \
                os.path.join(tree, page)
            inside = os.path.commonpath([full, tree]) == tree
            if not inside or not os.path.exists(full):
                faults.append(f"{page}: link to {target}: no such file in the tree")
            elif anchor and (not full.endswith(".md") or anchor not in anchors(full)):
                faults.append(f"{page}: link to {target}: no such heading")
    return faults


def names_tree_file(word, in_block):
    """Whether a word in backticks names a file or folder of the tree."""
    if in_block:
        return word.endswith(".sh")
    if "/" in word:
        return word.split("/", 1)[0] in SOURCE_FOLDERS
    return word.endswith((".sh", ".md")) or re.fullmatch(r"packages-\S*\.txt", word)


def named_file_faults(tree, page, prose, block_words):
    """Lines for the paths of the tree that the page names and that are not there."""
    words = [(w, False) for line in prose for span in CODE_SPAN.findall(line)
             for w in span.split()]
    words += [(w, True) for w in block_words]
    faults = []
    for word, in_block in words:
        name = word.strip("()[],;:").removeprefix("./")
        if not names_tree_file(name, in_block):
            continue
        full = os.path.join(tree, name)
        if not (glob.glob(full) if "*" in name else os.path.exists(full)):
            faults.append(f"{page}: names {name}, which is not in the tree")
    return faults


def main():
    if len(sys.argv) != 2:
        print("usage: docs_links_test.py TREE", file=sys.stderr)
        return 2
    tree = os.path.realpath(sys.argv[1])
    faults = []
    for page in pages(tree):
        with open(os.path.join(tree, page), encoding="utf-8") as f:
            prose, block_words = split_page(f.read())
        faults += link_faults(tree, page, prose)
        faults += named_file_faults(tree, page, prose, block_words)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} faults in {len(pages(tree))} pages")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
