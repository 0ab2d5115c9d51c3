import Tavrik.Design

DSSlider {}
