-- Pandoc filter for the manual's pages.
-- All pages sit in one folder as NAME.html, while their sources link to each other as
-- NAME.md (or docs/NAME.md from the README), so that the sources read well where they
-- are. A link to the README's section that the manual shows as a page of its own goes to
-- that page. With the metadata "section" set, only that section of the document is kept,
-- its heading becoming the page's title.

local section = nil
local section_page = nil
local readme_section_id = nil

local function is_relative(target)
  return not target:match("^%a[%w+.-]*:") and not target:match("^#") and not target:match("^/")
end

local function manual_target(target)
  if not is_relative(target) then return target end
  local path, anchor = target:match("^([^#]*)(#?.*)$")
  local name = path:match("([^/]+)$") or path
  if name == "README.md" and section_page and anchor == "#" .. readme_section_id then
    return section_page
  end
  local page = name:match("^(.+)%.md$")
  if page and name ~= "README.md" then return page .. ".html" .. anchor end
  return target
end

local function read_meta(meta)
  if meta["section"] then section = pandoc.utils.stringify(meta["section"]) end
  if meta["section-page"] then section_page = pandoc.utils.stringify(meta["section-page"]) end
  if meta["section-id"] then readme_section_id = pandoc.utils.stringify(meta["section-id"]) end
end

local function keep_section(doc)
  local kept, level = {}, nil
  for _, block in ipairs(doc.blocks) do
    if level then
      if block.t == "Header" and block.level <= level then break end
      kept[#kept + 1] = block
    elseif block.t == "Header" and pandoc.utils.stringify(block.content) == section then
      level = block.level
      doc.meta.title = pandoc.MetaInlines(block.content)
    end
  end
  if not level then error("section not found: " .. section) end
  doc.blocks = kept
  return doc
end

return {
  { Meta = read_meta },
  { Link = function(link) link.target = manual_target(link.target) return link end },
  { Pandoc = function(doc) if section then return keep_section(doc) end end },
}
