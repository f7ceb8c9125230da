import { createSignal, type Accessor, type JSX } from "solid-js";
import { Card, PageSection } from "@vantrel/plinthkit";
import { ClassificationSelect, type ClassificationHierarchy } from "../../classification";
import { useArticleSelect } from "../../selects/applicationSelects";
import { toOption, type WireOption } from "../../tavix/wire";

/** The article and classification filters of one list, kept for as long as the list lives. */
export interface ListFilters {
  readonly article: Accessor<WireOption<number>>;
  readonly classification: Accessor<WireOption<string>>;
  /** The filter card. */
  readonly view: () => JSX.Element;
}

export function createListFilters(hierarchy: ClassificationHierarchy): ListFilters {
  const ArticleSelect = useArticleSelect();
  const [article, setArticle] = createSignal<number | null>(null);
  const [classification, setClassification] = createSignal<string | null>(null);
  return {
    article: () => toOption(article()),
    // An emptied select gives null, which goes out as None, never as "".
    classification: () => toOption(classification()),
    view: () => (
      <PageSection>
        <Card>
          <div class="row" style={{ "margin-top": "-1rem" }}>
            <div class="col-12 col-md-8">
              {ArticleSelect({ label: "Articolo", onValueChange: (id) => setArticle(id) })}
            </div>
            <div class="col-12 col-md-4">
              <ClassificationSelect hierarchy={hierarchy} onFilterPathChange={setClassification} />
            </div>
          </div>
        </Card>
      </PageSection>
    ),
  };
}

/** The box that holds a page's or a form's tab bar. */
export function TabBox(props: { children: JSX.Element }): JSX.Element {
  return (
    <div style={{ background: "var(--palette-background-acrylic)", padding: "8px", "border-radius": "4px" }}>
      {props.children}
    </div>
  );
}
